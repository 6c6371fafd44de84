/*
 * Checks what the application builder sets up for App under each lifetime: services and validators
 * with a single view, one fixed, centred main window under the desktop lifetime whose view model
 * arrives after loading, exit code zero when that window closes, no cryptography or TLS libraries
 * for the simulated download, and an unbound window when no services exist. The tests share
 * process-wide state, the validator list and App::Services(), so each one depends on what the ones
 * declared before it left behind.
 */
#include <App.h>
#include <EmbeddedAssets.h>
#include <Services/MockDownloadService.h>
#include <ViewModels/MainViewViewModel.h>
#include <Views/MainWindow.h>

#include <Kit/App/AppBuilder.h>
#include <Kit/App/ApplicationLifetime.h>
#include <Kit/App/DataValidators.h>
#include <Kit/Assets/DefaultImageProvider.h>
#include <Kit/App/QmlEngineSetup.h>

#include <SceneRelease.h>
#include <TestMain.h>

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace Qt::StringLiterals;
using Korvane::Client::App;
using Korvane::Client::ViewModels::MainViewViewModel;
using Korvane::Client::Views::MainWindow;

namespace {

// Looks for the validator by type with dynamic_cast, so its position in the list does not matter.
bool HasDataAnnotationsValidator()
{
    const auto &validators = Korvane::Kit::DataValidators();
    return std::any_of(validators.begin(), validators.end(), [](const auto &validator) {
        return dynamic_cast<const Korvane::Kit::DataAnnotationsValidator *>(validator.get()) != nullptr;
    });
}

// Each test makes a fresh builder, so every test sets up its own lifetime and services.
Korvane::Kit::AppBuilder Builder()
{
    return Korvane::Kit::AppBuilder::Configure<App>();
}

} // namespace

class TestApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first: the validator list is process-wide and the desktop start-up changes it for good.
    void singleViewLifetimeBuildsServicesButNoWindow()
    {
        auto builder = Builder();
        auto lifetime = std::make_unique<Korvane::Kit::SingleViewApplicationLifetime>();
        auto *singleView = lifetime.get();
        // A single-view lifetime builds the services but no window, so its main view stays null.
        builder.SetupWithLifetime(std::move(lifetime));

        QVERIFY(App::Services());
        QVERIFY(App::Services()->GetRequiredService<MainViewViewModel>());
        QCOMPARE(singleView->MainView(), nullptr);
        QVERIFY(HasDataAnnotationsValidator());
        // Three validators before any desktop start-up; the next test shows the desktop start-up
        // leaving two.
        QCOMPARE(Korvane::Kit::DataValidators().size(), 3u);
    }

    void desktopLifetimeCreatesOneMainWindow()
    {
        auto builder = Builder();
        auto lifetime = std::make_unique<Korvane::Kit::ClassicDesktopStyleApplicationLifetime>();
        auto *desktop = lifetime.get();
        // The returned application is kept for the theme checks below.
        Korvane::Kit::Application &app = builder.SetupWithLifetime(std::move(lifetime));

        auto *window = qobject_cast<MainWindow *>(desktop->MainWindow());
        QVERIFY(window);
        QCOMPARE(QGuiApplication::allWindows().size(), 1);
        QVERIFY(App::Services());
        QCOMPARE(window->title(), u"Korvane.Client"_s);
        // No view model is bound at this point; the window gets it only once it has loaded.
        QCOMPARE(window->DataContext(), nullptr);
        QCOMPARE(app.RequestedThemeVariant(), Korvane::Kit::Application::ThemeVariant::Light);
        QCOMPARE(app.ActualThemeVariant(), Korvane::Kit::Application::ThemeVariant::Light);

        // Only the data-annotation validator went; the other two keep their order.
        QVERIFY(!HasDataAnnotationsValidator());
        // The two checks below pin the order of the remaining validators: data-error info first,
        // exceptions second.
        QCOMPARE(Korvane::Kit::DataValidators().size(), 2u);
        QVERIFY(dynamic_cast<const Korvane::Kit::DataErrorInfoValidator *>(Korvane::Kit::DataValidators()[0].get()));
        QVERIFY(dynamic_cast<const Korvane::Kit::ExceptionValidator *>(Korvane::Kit::DataValidators()[1].get()));
    }

    void secondRemovalChangesNothing()
    {
        // Copied before the setup so the whole list, order included, can be compared after a
        // second desktop start-up.
        const auto before = Korvane::Kit::DataValidators();
        auto builder = Builder();
        builder.SetupWithLifetime(std::make_unique<Korvane::Kit::ClassicDesktopStyleApplicationLifetime>());
        QCOMPARE(Korvane::Kit::DataValidators(), before);
    }

    void windowIsCentredFixedAndGetsItsViewModelAfterLoading()
    {
        auto builder = Builder();
        auto lifetime = std::make_unique<Korvane::Kit::ClassicDesktopStyleApplicationLifetime>();
        auto *desktop = lifetime.get();
        builder.SetupWithLifetime(std::move(lifetime));
        auto *window = qobject_cast<MainWindow *>(desktop->MainWindow());

        // Starts non-null so that a listener that never ran fails the null check below as well.
        QObject *contextSeenByListener = window; // anything but null
        int loadedCount = 0;
        connect(window, &Korvane::Kit::Window::loaded, this, [&] {
            ++loadedCount;
            contextSeenByListener = window->DataContext();
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QCOMPARE(loadedCount, 1);
        // The listener saw no context, so the view model is attached only after the loaded
        // signal's listeners have run.
        QCOMPARE(contextSeenByListener, nullptr);
        QVERIFY(qobject_cast<MainViewViewModel *>(window->DataContext()));

        // Minimum and maximum both equal to the size means the user cannot resize the window.
        QCOMPARE(window->minimumSize(), window->size());
        QCOMPARE(window->maximumSize(), window->size());
        const QPoint centre = window->geometry().center();
        const QPoint screenCentre = window->screen()->availableGeometry().center();
        // Integer centres of odd-sized rectangles round down, so the window's and the screen's
        // centres can each be a pixel off; a Manhattan distance up to 2 absorbs that.
        QVERIFY2((centre - screenCentre).manhattanLength() <= 2, "the window opens centred on its screen");
        // A window this test showed itself needs its scene released by hand.
        Korvane::Testing::ReleaseScene(window);
    }

    void closingTheWindowEndsTheLoopWithExitCodeZero()
    {
        auto builder = Builder();
        auto lifetime = std::make_unique<Korvane::Kit::ClassicDesktopStyleApplicationLifetime>();
        auto *desktop = lifetime.get();
        builder.SetupWithLifetime(std::move(lifetime));
        // With zero delay this runs only once Start() has entered the event loop; closing the
        // shown window is what ends that loop.
        QTimer::singleShot(0, desktop->MainWindow(), [desktop] {
            QVERIFY(QTest::qWaitForWindowExposed(desktop->MainWindow()));
            desktop->MainWindow()->close();
        });
        // Start() returns the event loop's exit code.
        QCOMPARE(desktop->Start(), 0);
        // The scene went with the loop (under the leak checker, its textures and images too),
        // the window stays.
        QVERIFY(desktop->MainWindow());
        // Only overlay items may remain in the window once the loop has ended.
        const QList<QQuickItem *> items = desktop->MainWindow()->contentItem()->childItems();
        QVERIFY(std::all_of(
            items.cbegin(), items.cend(), [](const QQuickItem *item) { return item->inherits("QQuickOverlay"); }));
    }

    // With no feed, the window runs the simulated download, and nothing the real download loads
    // when it starts (the hash's and the signature's libraries, the TLS backend) is in the process.
    void theDefaultStartLoadsNothingOfTheRealDownload()
    {
        auto builder = Builder();
        auto lifetime = std::make_unique<Korvane::Kit::ClassicDesktopStyleApplicationLifetime>();
        auto *desktop = lifetime.get();
        builder.SetupWithLifetime(std::move(lifetime));
        using Korvane::Client::Services::IDownloadService;
        // With no update source chosen, the download service is the mock.
        QVERIFY(std::dynamic_pointer_cast<Korvane::Client::Services::MockDownloadService>(
            App::Services()->GetRequiredService<IDownloadService>()));
        desktop->MainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(desktop->MainWindow()));

#ifdef Q_OS_WIN
        // The hash is the system's own there; libsodium and the TLS plugin are the program's.
        for (const wchar_t *library : { L"libsodium-23.dll", L"qschannelbackend.dll" }) {
            QVERIFY2(!GetModuleHandleW(library), qPrintable(QString::fromWCharArray(library)));
        }
#else
        // /proc/self/maps lists every file mapped into the process, so a loaded library shows up
        // as a path containing its name.
        QFile maps(u"/proc/self/maps"_s);
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char *library : { "libsodium", "libcrypto", "libssl", "libqopensslbackend" }) {
            QVERIFY2(!mapped.contains(library), library);
        }
#endif
        // Released by hand because this test showed the window without running the lifetime's
        // event loop.
        Korvane::Testing::ReleaseScene(desktop->MainWindow());
    }

    void windowWithoutServicesOpensUnbound()
    {
        // Requires that the builders of the earlier tests left no services behind.
        QVERIFY(!App::Services());
        // Made outside the normal start-up: only the image settings of the application are in place.
        Korvane::Kit::DefaultImageProvider::SetBaseUri(Korvane::Client::EmbeddedAssets::Root());
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        // Create returns an owning pointer, so the window goes when the test function ends.
        const auto window = MainWindow::Create(engine);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->IsLoaded());
        QCOMPARE(window->DataContext(), nullptr);
        Korvane::Testing::ReleaseScene(window.get());
    }
};

// Expands to main(): strict message handler, offscreen QGuiApplication, then this test object.
KORVANE_TEST_MAIN(TestApp)
#include "tst_app.moc"

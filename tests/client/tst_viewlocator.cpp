/*
 * Checks the ViewLocator that the real App installs as its only data template. initTestCase runs
 * the App's own start-up with a single-view lifetime and no window, every test reaches the locator
 * through the current application, and cleanupTestCase tears the builder down. Match must accept
 * view models only. Build must turn a view model's qualified class name into a view name by
 * rewriting ViewModel to View, then return either that view or a text block that says Not Found.
 */
#include <App.h>
#include <Models/DownloadStatistics.h>
#include <Services/MockDownloadService.h>
#include <ViewLocator.h>
#include <ViewModels/MainViewViewModel.h>
#include <Views/MainView.h>

#include <Kit/App/AppBuilder.h>
#include <Kit/App/ApplicationLifetime.h>
#include <ManualTimer.h>

#include <TestMain.h>

#include <QQuickItem>

using namespace Qt::StringLiterals;
using Korvane::Client::ViewLocator;
using Korvane::Client::ViewModels::ViewModelBase;

// View models whose names the locator rewrites onto a view of the program, or onto nothing.
namespace Korvane::Client::ViewModels {
// Named MainView inside the ViewModels namespace, so the rewrite lands on
// Korvane.Client.Views.MainView, a real view of the program.
class MainView : public ViewModelBase
{
    Q_OBJECT
};
} // namespace Korvane::Client::ViewModels

namespace Fixture {
// The lower-case model keeps this name from matching ViewModel.
class SettingsViewmodel : public ViewModelBase
{
    Q_OBJECT
};
// ViewModel appears twice and runs into View, which shows the order in which the rewrite scans.
class ViewModelViewModelView : public ViewModelBase
{
    Q_OBJECT
};
} // namespace Fixture

class TestViewLocator : public QObject
{
    Q_OBJECT

private:
    // The App's own start-up, without a window: the engine and the data templates are the real ones.
    Korvane::Kit::ManualClock clock;
    // Held in an optional so it is made in initTestCase and destroyed in cleanupTestCase, not with
    // the test object.
    std::optional<Korvane::Kit::AppBuilder> builder;

    ViewLocator &Locator()
    {
        auto &templates = Korvane::Client::App::Current()->DataTemplates();
        // The reference cast throws std::bad_cast if the first template is not a ViewLocator.
        return dynamic_cast<ViewLocator &>(*templates.front());
    }

    // The text of a built "not found" block, or the name of a view of the program.
    static QString Describe(QQuickItem *view)
    {
        // A missing view comes back as a text item, so its text is what the rows compare.
        if (view->inherits("QQuickText")) {
            return view->property("text").toString();
        }
        if (qobject_cast<Korvane::Client::Views::MainView *>(view)) {
            return u"MainView"_s;
        }
        return QString::fromLatin1(view->metaObject()->className());
    }

private Q_SLOTS:
    void initTestCase()
    {
        builder.emplace(Korvane::Kit::AppBuilder::Configure<Korvane::Client::App>());
        builder->SetupWithLifetime(std::make_unique<Korvane::Kit::SingleViewApplicationLifetime>());
    }
    void cleanupTestCase() { builder.reset(); }

    void theApplicationHasOneLocatorAsItsDataTemplate()
    {
        const auto &templates = Korvane::Kit::Application::Current()->DataTemplates();
        // Exactly one template, so Locator's use of front() reaches the locator.
        QCOMPARE(templates.size(), 1u);
        QVERIFY(dynamic_cast<ViewLocator *>(templates.front().get()));
    }

    void matchAcceptsViewModelsOnly()
    {
        auto service = std::make_shared<Korvane::Client::Services::MockDownloadService>();
        Korvane::Client::ViewModels::MainViewViewModel viewModel(service);
        Fixture::SettingsViewmodel derived;
        QQuickItem control;
        QObject plain;

        QVERIFY(Locator().Match(&viewModel));
        QVERIFY(Locator().Match(&derived));
        // Statistics is a QObject but not a view model, so it must be refused.
        QVERIFY(!Locator().Match(service->Statistics()));
        QVERIFY(!Locator().Match(&control));
        QVERIFY(!Locator().Match(&plain));
        QVERIFY(!Locator().Match(nullptr));
        // Build on null gives null rather than a Not Found block.
        QCOMPARE(Locator().Build(nullptr), nullptr);
    }

    void buildShowsTheViewNamedAfterTheViewModel_data()
    {
        QTest::addColumn<std::shared_ptr<QObject>>("viewModel");
        QTest::addColumn<QString>("view");

        auto service = std::make_shared<Korvane::Client::Services::MockDownloadService>();
        // The namespace ViewModels and the class suffix both change, and :: shows as a dot; the
        // resulting name has no view, so the text block comes back.
        QTest::newRow("both occurrences rewritten")
            << std::shared_ptr<QObject>(std::make_shared<Korvane::Client::ViewModels::MainViewViewModel>(service))
            << u"Not Found: Korvane.Client.Views.MainViewView"_s;
        QTest::newRow("a view of the program")
            << std::shared_ptr<QObject>(std::make_shared<Korvane::Client::ViewModels::MainView>())
            << u"MainView"_s;
        QTest::newRow("other letter case is kept")
            << std::shared_ptr<QObject>(std::make_shared<Fixture::SettingsViewmodel>())
            << u"Not Found: Fixture.SettingsViewmodel"_s;
        // Each ViewModel becomes View and the scan resumes after it, so the result is
        // ViewViewView.
        QTest::newRow("left to right, without overlap")
            << std::shared_ptr<QObject>(std::make_shared<Fixture::ViewModelViewModelView>())
            << u"Not Found: Fixture.ViewViewView"_s;
    }

    void buildShowsTheViewNamedAfterTheViewModel()
    {
        QFETCH(std::shared_ptr<QObject>, viewModel);
        QFETCH(QString, view);
        // Build hands the new item to the caller, and the unique pointers delete both items at the
        // end.
        std::unique_ptr<QQuickItem> first(Locator().Build(viewModel.get()));
        std::unique_ptr<QQuickItem> second(Locator().Build(viewModel.get()));
        QVERIFY(first && second);
        QCOMPARE(Describe(first.get()), view);
        QVERIFY2(first != second, "every call makes a new view");
    }
};

KORVANE_TEST_MAIN(TestViewLocator)
#include "tst_viewlocator.moc"

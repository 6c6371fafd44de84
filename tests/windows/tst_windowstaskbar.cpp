// The download on Windows' task bar: the shell the desktop integration uses there, on the windows
// platform against Wine's task-bar list, with a shown window. Every state of the progress reaches
// the window's button; without a shown window nothing is asked of the task bar. What the task bar
// then draws, and the flash of a completion, are not visible to a test.
#include <Platform/Windows/TaskbarShell.h>

#include <TestMain.h>

#include <QRasterWindow>

#include <windows.h>

using namespace Qt::StringLiterals;
using Korvane::Client::Platform::TaskbarShell;

namespace {
bool UnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}
} // namespace

class TestWindowsTaskbar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyStateReachesTheButton()
    {
        QCOMPARE(QGuiApplication::platformName(), u"windows"_s);
        TaskbarShell shell;
        shell.SetProgress(0.5);
        QVERIFY(!shell.LastCallTaken());

        QRasterWindow window;
        window.resize(200, 100);
        if (UnderWine()) {
            // Wine 8 gives every window per-monitor DPI awareness but has no EnableNonClientDpiScaling,
            // which Qt's windows platform then calls for a new top-level window and reports failing.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^EnableNonClientDpiScaling\\(\\) failed "_s));
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        shell.SetProgress(0.25);
        QVERIFY(shell.LastCallTaken());
        shell.SetPausedProgress(0.25);
        QVERIFY(shell.LastCallTaken());
        shell.SetFailedProgress(0.625);
        QVERIFY(shell.LastCallTaken());
        shell.SetProgress(2.0);
        QVERIFY(shell.LastCallTaken());
        shell.ClearProgress();
        QVERIFY(shell.LastCallTaken());
        shell.NotifyTransferComplete(u"title"_s, u"message"_s);
    }
};

KORVANE_TEST_MAIN(TestWindowsTaskbar)
#include "tst_windowstaskbar.moc"

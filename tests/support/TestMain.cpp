/*
 * Counts Qt messages of warning level or above that reach the process-wide handler and turns any
 * of them into a failing exit code once QtTest has run.
 */
#include "TestMain.h"

#include <atomic>
#include <cstdio>

namespace Korvane::Testing {

namespace {
std::atomic<int> s_unexpectedMessages = 0;

void StrictHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg) {
        return;
    }
    ++s_unexpectedMessages;
    std::fprintf(stderr, "Unexpected Qt message: %s\n", qPrintable(message));
}
} // namespace

void InstallStrictMessageHandler()
{
    // A platform chosen in the environment is kept, otherwise offscreen is used; it must be set
    // before the QGuiApplication exists.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qInstallMessageHandler(StrictHandler);
}

int Run(QObject *testObject, int argc, char **argv)
{
    const int failures = QTest::qExec(testObject, argc, argv);
    // QtTest's failure count wins; with none, any counted message still gives 1.
    return failures != 0 ? failures : (s_unexpectedMessages > 0 ? 1 : 0);
}

} // namespace Korvane::Testing

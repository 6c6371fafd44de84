/*
 * Runs a child process to its end with the given environment and directory, killing it after 30 s,
 * and returns its exit code with both output streams decoded from the local encoding.
 */
#include "ProcessRun.h"

#include <QProcess>

namespace Korvane::Testing {

ProcessRun RunProcess(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
    const QString &directory)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!directory.isEmpty()) {
        process.setWorkingDirectory(directory);
    }
    process.start(program, arguments);
    if (!process.waitForFinished(30'000)) {
        process.kill();
        process.waitForFinished();
    }
    // A crash or the kill after a timeout ends as a crash exit, reported as -1 so it never passes
    // for an ordinary exit code.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromLocal8Bit(process.readAllStandardOutput()),
        QString::fromLocal8Bit(process.readAllStandardError()) };
}

} // namespace Korvane::Testing

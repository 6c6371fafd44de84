#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace Korvane::Testing {

// What a finished child process left: its exit code (-1 when it crashed or had to be killed) and
// its two output streams.
struct ProcessRun
{
    int exitCode = -1;
    QString output;
    QString error;
};

// Runs `program` to its end, killing it after 30 s, in `directory` (the test's own when empty).
ProcessRun RunProcess(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    const QString &directory = {});

} // namespace Korvane::Testing

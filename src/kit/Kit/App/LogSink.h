#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace Korvane::Kit {

enum class LogLevel { Verbose = 0, Debug = 1, Information = 2, Warning = 3, Error = 4, Fatal = 5 };

[[nodiscard]] LogLevel LogLevelOf(QtMsgType type);

// One log event as one line: "[Warning] qt.qml.binding: message (file:line)".
[[nodiscard]] QString FormatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Routes Qt's messages of `minimum` and above to the debug output: the debugger's output on
// Windows, standard error elsewhere. An empty area list lets every logging category through.
class TraceLogSink
{
public:
    using Writer = std::function<void(const QString &line)>;

    TraceLogSink(LogLevel minimum, QStringList areas, Writer writer = DebugOutput);

    [[nodiscard]] bool IsEnabled(QtMsgType type, const char *category) const;
    void Log(QtMsgType type, const QMessageLogContext &context, const QString &message) const;

    // Makes this sink Qt's message handler for the rest of the process.
    static void Install(LogLevel minimum, QStringList areas);

    static void DebugOutput(const QString &line);

private:
    LogLevel m_minimum;
    QStringList m_areas;
    Writer m_writer;
};

} // namespace Korvane::Kit

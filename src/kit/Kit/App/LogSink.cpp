/*
 * Routes Qt log messages through a level and category filter to a writer, as one text line each.
 * LogLevelOf maps Qt's message type to a LogLevel, and FormatLogLine builds the line from that
 * level, the category and the source location. A TraceLogSink stores its minimum level, its
 * allowed categories and its writer; Log asks IsEnabled and only then formats and writes. Install
 * keeps one sink in a function-local static and makes HandleMessage Qt's handler, which forwards
 * every message to that sink.
 */
#include "LogSink.h"

#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

// Qt's Critical becomes Error. The final return covers a value outside the listed cases and makes
// it Fatal, so it passes any minimum.
LogLevel LogLevelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::Debug;
    case QtInfoMsg:
        return LogLevel::Information;
    case QtWarningMsg:
        return LogLevel::Warning;
    case QtCriticalMsg:
        return LogLevel::Error;
    case QtFatalMsg:
        return LogLevel::Fatal;
    }
    return LogLevel::Fatal;
}

static QString LevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Verbose:
        return u"Verbose"_s;
    case LogLevel::Debug:
        return u"Debug"_s;
    case LogLevel::Information:
        return u"Information"_s;
    case LogLevel::Warning:
        return u"Warning"_s;
    case LogLevel::Error:
        return u"Error"_s;
    case LogLevel::Fatal:
        return u"Fatal"_s;
    }
    // Empty for a value outside the enum.
    return {};
}

QString FormatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString line = u'[' + LevelName(LogLevelOf(type)) + u']';
    if (context.category && qstrcmp(context.category, "default") != 0) {
        line += u' ' + QString::fromUtf8(context.category) + u':';
    }
    line += u' ' + message;
    if (context.file) {
        line += u" ("_s + QString::fromUtf8(context.file) + u':' + QString::number(context.line) + u')';
    }
    return line;
}

TraceLogSink::TraceLogSink(LogLevel minimum, QStringList areas, Writer writer)
    : m_minimum(minimum)
    , m_areas(std::move(areas))
    , m_writer(std::move(writer))
{
}

bool TraceLogSink::IsEnabled(QtMsgType type, const char *category) const
{
    // Relies on the enum's numeric order, from Verbose 0 to Fatal 5. With a minimum of Warning, a
    // qDebug (Debug, 1) is dropped.
    if (LogLevelOf(type) < m_minimum) {
        return false;
    }
    // A null category counts as "default", so listing "default" lets uncategorised messages
    // through. Names must match exactly, case included.
    return m_areas.isEmpty() || m_areas.contains(QString::fromUtf8(category ? category : "default"));
}

void TraceLogSink::Log(QtMsgType type, const QMessageLogContext &context, const QString &message) const
{
    if (IsEnabled(type, context.category)) {
        m_writer(FormatLogLine(type, context, message));
    }
}

void TraceLogSink::DebugOutput(const QString &line)
{
#ifdef Q_OS_WIN
    // OutputDebugStringW adds no line break. utf16() gives a null-terminated UTF-16 buffer, which
    // is what wchar_t holds on Windows.
    const QString withNewline = line + u'\n';
    OutputDebugStringW(reinterpret_cast<const wchar_t *>(withNewline.utf16()));
#else
    const QByteArray bytes = line.toLocal8Bit();
    // Flushed so each line appears at once, even if the process ends abruptly.
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
#endif
}

namespace {
std::unique_ptr<TraceLogSink> &InstalledSink()
{
    // Built on first use and destroyed at process exit.
    static std::unique_ptr<TraceLogSink> sink;
    return sink;
}

void HandleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (const auto &sink = InstalledSink()) {
        sink->Log(type, context, message);
    }
}
} // namespace

void TraceLogSink::Install(LogLevel minimum, QStringList areas)
{
    // Replaces and destroys any earlier sink, writing with DebugOutput. The handler Qt had before
    // is not kept, so it no longer sees messages.
    InstalledSink() = std::make_unique<TraceLogSink>(minimum, std::move(areas));
    qInstallMessageHandler(HandleMessage);
}

} // namespace Korvane::Kit

// Runs the steps the program takes before Qt starts, exactly as the program does, and reports
// what they did, for the Windows start-up tests:
//   the "Failed to load" lines the program writes (in the ANSI code page, as the program does),
//   then "base <directory>" in UTF-8: the directory the libraries were loaded from.
// With KORVANE_CHECK_TRACE set it sends that text as a warning, and an information message, through
// the program's log sink instead, to be read from the debug output.
#include <Kit/App/LogSink.h>
#include <NativeLibraries.h>

#include <QGuiApplication>
#include <QOpenGLShaderProgram>

#include <cstdio>

using namespace Qt::StringLiterals;
using Korvane::Client::NativeLibraries;

int main(int argc, char **argv)
{
    // Imports Qt6Gui.dll and Qt6OpenGL.dll as the program does (through Qt Quick), so those
    // modules are in the process before main(), as they are in the program.
    [[maybe_unused]] static const void *volatile openGl = reinterpret_cast<const void *>(&QOpenGLShaderProgram::hasOpenGLShaderPrograms);
    [[maybe_unused]] static const void *volatile gui = reinterpret_cast<const void *>(&QGuiApplication::platformName);

    if (qEnvironmentVariableIsSet("KORVANE_CHECK_TRACE")) {
        Korvane::Kit::TraceLogSink::Install(Korvane::Kit::LogLevel::Warning, {});
        qWarning("%ls", qUtf16Printable(qEnvironmentVariable("KORVANE_CHECK_TRACE")));
        qInfo("below the sink's level");
        return 0;
    }
    const QStringList arguments = NativeLibraries::ProcessArguments(argc, argv);
    const QString base = NativeLibraries(NativeLibraries::System()).Preload(arguments);
    const QByteArray line = (u"base "_s + base + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
    return 0;
}

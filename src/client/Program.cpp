#include "Program.h"

#include "App.h"
#include "NativeLibraries.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace Korvane::Client {

int Program::Main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    const NativeLibraries libraries(NativeLibraries::System());
    libraries.LoadDepenceDlls(libraries.ChooseBaseDirectory(args));
#endif
    return BuildApp().StartWithClassicDesktopLifetime(argc, argv);
}

Kit::AppBuilder Program::BuildApp()
{
    auto builder = Kit::AppBuilder::Configure<App>();
    builder.UsePlatformDetect()
        .WithFontCollection(u"fonts:Inter"_s, App::InterFontFiles())
        .WithFontCollection(u"fonts:KorvaneCJK"_s, App::CjkFontFiles())
        .LogToTrace(Kit::LogLevel::Warning, {});
    return builder;
}

bool Program::LoadDepenceDlls(const QString &baseDirectory)
{
    return NativeLibraries(NativeLibraries::System()).LoadDepenceDlls(baseDirectory);
}

bool Program::LoadNativeDll(const QString &path)
{
    return NativeLibraries(NativeLibraries::System()).LoadNativeDll(path);
}

void *Program::LoadLibrary(const QString &path)
{
    return NativeLibraries::LoadLibrary(path);
}

} // namespace Korvane::Client

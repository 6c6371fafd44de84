#pragma once

#include <QGuiApplication>

namespace Korvane::Fuzz {

// One QGuiApplication for the process, offscreen, made on the first input: image readers find
// their plugins through it, and pixmaps need it.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "korvane-fuzz";
    static char *argv[] = { name, nullptr };
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Kept for the process's life; a fuzzer never returns from its loop.
        new QGuiApplication(argc, argv);
    }
}

// Image readers and the like report damaged data as warnings: expected here, and noise at
// millions of runs.
inline void SilenceMessages()
{
    // A fatal message still ends the process after the handler.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

} // namespace Korvane::Fuzz

#include "DesktopNotifier.h"

#include <QGuiApplication>
#include <QWindow>

#include <qt_windows.h>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

DesktopNotifier::DesktopNotifier(Identity identity, QObject *parent)
    : QObject(parent)
    , m_identity(std::move(identity))
{
}

// Windows has no notification service a desktop program reaches without registering itself with
// the shell; the news is the window's task-bar button flashing until the window comes to the front,
// and the toast inside it then says what happened.
void DesktopNotifier::Notify(const QString &, const QString &, const QString &)
{
    if (QGuiApplication::platformName() != u"windows"_s) {
        return;
    }
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->transientParent()) {
            continue;
        }
        FLASHWINFO flash{};
        flash.cbSize = sizeof flash;
        flash.hwnd = reinterpret_cast<HWND>(window->winId());
        flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
        FlashWindowEx(&flash);
        return;
    }
}

} // namespace Korvane::Kit

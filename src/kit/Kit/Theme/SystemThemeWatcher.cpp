/*
 * Filters the application object's events and emits changed on a palette or theme change, passing
 * every event on unconsumed.
 */
#include "SystemThemeWatcher.h"

#include <QCoreApplication>
#include <QEvent>

namespace Korvane::Kit {

SystemThemeWatcher::SystemThemeWatcher(QObject *parent)
    : QObject(parent)
{
    // Without an application object no filter is installed and changed never fires.
    if (qApp) {
        qApp->installEventFilter(this);
    }
}

bool SystemThemeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        Q_EMIT changed();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Korvane::Kit

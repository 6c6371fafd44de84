/*
 * Deletes the items of a window's scene, keeping the popup overlay, then frees its graphics
 * resources.
 */
#include "SceneRelease.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace Korvane::Testing {

void ReleaseScene(QQuickWindow *window)
{
    if (!window) {
        return;
    }
    QList<QQuickItem *> items = window->contentItem()->childItems();
    // Reversed so later children are deleted before earlier ones; after the release one more frame
    // is drawn by grabbing the window.
    std::reverse(items.begin(), items.end());
    for (QQuickItem *item : items) {
        // The popup overlay belongs to the window.
        if (!item->inherits("QQuickOverlay")) {
            delete item;
        }
    }
    window->releaseResources();
    (void)window->grabWindow();
}

} // namespace Korvane::Testing

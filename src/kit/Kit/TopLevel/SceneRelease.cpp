/*
 * Deletes a window's top-level scene items, releases its cached graphics resources and, on the
 * software backend, renders one frame so that the scene graph frees the deleted items' textures.
 */
#include "SceneRelease.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>

namespace Korvane::Kit {

void ReleaseScene(QQuickWindow *window)
{
    if (!window) {
        return;
    }
    QList<QQuickItem *> items = window->contentItem()->childItems();
    // childItems lists items in stacking order, so reversing it deletes the topmost first.
    std::reverse(items.begin(), items.end());
    for (QQuickItem *item : items) {
        // The popup overlay belongs to the window.
        if (!item->inherits("QQuickOverlay")) {
            delete item;
        }
    }
    window->releaseResources();
    const QSGRendererInterface *renderer = window->rendererInterface();
    if (renderer && renderer->graphicsApi() == QSGRendererInterface::Software) {
        (void)window->grabWindow();
    }
}

} // namespace Korvane::Kit

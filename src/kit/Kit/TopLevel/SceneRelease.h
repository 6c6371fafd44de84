#pragma once

class QQuickWindow;

namespace Korvane::Kit {

// Lets the scene of a shown window go while the window can still draw a frame. Qt 6.4's software
// scene graph frees an image's texture only when it draws a frame after the image went (and a
// cached image goes only when the image cache is purged); a window that is going draws none, so
// without this every image the window showed stays allocated until the process ends, and a leak
// checker reports it. The GL path frees its textures with the window and needs no frame.
// Items go last first: items over the content (such as a toast host) may refer to it.
void ReleaseScene(QQuickWindow *window);

} // namespace Korvane::Kit

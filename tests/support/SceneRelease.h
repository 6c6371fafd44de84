#pragma once

class QQuickWindow;

namespace Korvane::Testing {

// Lets the scene of a shown window go while the window can still draw a frame. Qt 6.4's software
// scene graph frees an image's texture only when it draws a frame after the image went (and a
// cached image goes only when the image cache is purged); a window that is going draws none, so
// without this the leak checker reports the textures of every image the window showed.
// Items go last first: items over the content (such as a toast host) may refer to it.
void ReleaseScene(QQuickWindow *window);

} // namespace Korvane::Testing

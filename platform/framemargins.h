#pragma once

#include <QMargins>

class QWidget;

namespace FrameMargins {

// The window manager's frame around a top-level window that has not been shown yet, in
// logical pixels, so that its outer size is known before it is placed. Asked of the
// window manager on X11 (_NET_REQUEST_FRAME_EXTENTS), with a short bounded wait for the
// answer; zero where the window manager does not offer it or there is no X11.
QMargins expected(QWidget *window);

} // namespace FrameMargins

#pragma once

class QWidget;

namespace WindowHints {

// Keeps a top-level window out of the task bar (_NET_WM_STATE_SKIP_TASKBAR on X11).
// Unlike Qt::Tool it leaves the window an ordinary one, which the window manager still
// lets cover the screen. Call it before the window is first shown. Without X11 it does
// nothing.
void setSkipTaskbar(QWidget *window);

} // namespace WindowHints

#pragma once

class QWidget;

// What a window has to repaint, on the screen before anything else happens.
namespace ScreenPaint {

// Returns once the windowing system shows window as it is now: whatever a popup that just
// closed (a menu) uncovered is repainted, the window's own paints are flushed and, on X11,
// the server has drawn them. Input events are held back meanwhile. uncovered: a popup over
// the window has just been closed, so the exposure the server sends for it is waited for
// (a quarter of a second at most) before the window is painted.
void settle(QWidget *window, bool uncovered = false);

} // namespace ScreenPaint

#pragma once

class QWidget;

// What a window has to repaint, on the screen before anything else happens.
namespace ScreenPaint {

// Returns once the windowing system shows window as it is now: whatever a popup that just
// closed (a menu) uncovered is repainted, the window's own paints are flushed and, on X11,
// the server has drawn them. Input events are held back meanwhile.
void settle(QWidget *window);

} // namespace ScreenPaint

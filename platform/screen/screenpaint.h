#pragma once

class QWidget;

// What a window has to repaint, on the screen before anything else happens.
namespace ScreenPaint {

// Follows a popup of a window (a menu), so that settle() knows when the screen no longer shows
// it once it has closed. Once for each popup; it follows the popup for as long as it lives.
void followPopup(QWidget *popup);

// Returns once the windowing system shows window without the popup (a menu) over it that has
// just been closed: the server has taken the popup off the screen and whatever of the window
// it uncovered (the exposures the server sent for it) is drawn again from the window's own
// buffer (sent, so the server draws it before any later request of this program); where a
// compositing manager makes the screen's frames, it has drawn them without the popup (a
// followed one), its fading out included: it has drawn nothing where the popup was for two
// frames' time (half a second at most). Posted paints (a menu bar's title no
// longer highlighted) go out with it. Input events are held back meanwhile. Without uncovered
// nothing is done: the screen already shows the window as the user saw it.
void settle(QWidget *window, bool uncovered = false);

} // namespace ScreenPaint

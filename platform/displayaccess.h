#pragma once

#include <QRect>
#include <QString>

// Whether the program can reach a graphical display, asked before the toolkit starts: the
// toolkit aborts with a message about reinstalling when a display cannot be opened. And, once
// it runs, the display's whole area.
namespace DisplayAccess {

// Empty when the display the program is about to use can be opened, an X one or a Wayland
// one, or when the user chose a platform that is neither; otherwise what was tried, for the
// user.
QString openError();

// The whole screen as the display server has it (on X11 the root window), in logical pixels
// from its top-left corner; empty where it is not known. For when the toolkit knows no
// monitor (every output off) and stands in a screen of no size.
QRect wholeScreen();

} // namespace DisplayAccess

#pragma once

#include <QString>

// Whether the program can reach a graphical display, asked before the toolkit starts: the
// toolkit aborts with a message about reinstalling when a display cannot be opened.
namespace DisplayAccess {

// Empty when the display the program is about to use can be opened, an X one or a Wayland
// one, or when the user chose a platform that is neither; otherwise what was tried, for the
// user.
QString openError();

} // namespace DisplayAccess

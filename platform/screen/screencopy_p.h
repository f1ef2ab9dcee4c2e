#pragma once

#include "platform/screen/desktopshot_p.h"

// The screen straight from a wlroots compositor (sway and the others that offer
// zwlr_screencopy_manager_v1): every output copied into a shared-memory buffer of this
// process at its own device resolution, on a Wayland connection of this program's own, and
// placed where xdg-output puts it, which is where XWayland's root has it. No portal, no file,
// nobody asked. The connection, its globals and the outputs' places are kept for the run;
// no buffer is kept between copies.
namespace Screencopy {

// Connects and learns the outputs and their places, off a pick's path, waiting at most
// timeoutMs; a later copy then asks only for its frames. Does nothing once connected.
// Unsupported where the compositor offers no copy (then no connection is kept).
DesktopShot::Failure prepare(int timeoutMs);

// Every output, each in its own buffer (DesktopShot::outputs; the buffers are given back
// when the last copy of their pictures goes), as the compositor shows them at its next frame.
// Unsupported where the compositor does not offer the copy (or no Wayland display is named);
// NoAnswer or Unreadable when it fails. Waits at most timeoutMs for the compositor.
DesktopShot captureOutputs(int timeoutMs);

} // namespace Screencopy

#pragma once

#include "platform/screen/desktopshot_p.h"

// The screen straight from a wlroots compositor (sway and the others that offer
// zwlr_screencopy_manager_v1): every output copied into a shared-memory buffer of this
// process at its own device resolution, on a Wayland connection of this program's own, and
// placed where xdg-output puts it, which is where XWayland's root has it. No portal, no file,
// nobody asked.
namespace Screencopy {

// Every output, each in its own buffer (DesktopShot::outputs; the buffers are given back
// when the last copy of their pictures goes). Unsupported where the compositor does not offer
// the copy (or no Wayland display is named); NoAnswer or Unreadable when it fails. Waits at
// most timeoutMs for the compositor.
DesktopShot captureOutputs(int timeoutMs);

} // namespace Screencopy

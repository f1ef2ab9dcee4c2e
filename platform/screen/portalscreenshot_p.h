#pragma once

#include "platform/screen/desktopshot_p.h"

#include <QImage>

namespace Portal {

// A picture of the whole screen from the desktop's screenshot portal
// (org.freedesktop.portal.Screenshot), asked for without letting the user choose an area.
// The call itself must be answered within callTimeoutMs; the portal's answer may take as
// long as the desktop needs (GNOME asks the user once for permission). Meanwhile the event
// loop runs and windows paint, the pointer shows a wait longer than a moment, input to the
// program's windows is held back, and Escape or the closing of a window cancels the request
// (Cancelled). The answer's file is read only when it is a regular file holding a PNG, on a thread
// of its own while the wait goes on, and removed only when it is the portal's own fresh shot;
// whatever else it names is left as it is.
DesktopShot screenshot(int callTimeoutMs);

} // namespace Portal

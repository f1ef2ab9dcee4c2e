#pragma once

#include <QImage>

namespace Portal {

// A picture of the whole screen from the desktop's screenshot portal
// (org.freedesktop.portal.Screenshot), asked for without letting the user choose an area.
// The call itself must be answered within callTimeoutMs; the portal's answer may take as
// long as the desktop needs (GNOME asks the user once for permission), and meanwhile the
// event loop runs with user input held back. The portal's file is removed once read.
// A null image when there is no such portal, it refused, or it did not answer the call.
QImage screenshot(int callTimeoutMs);

} // namespace Portal

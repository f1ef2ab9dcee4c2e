#pragma once

#include "platform/screen/desktopshot_p.h"

namespace KWin {

// Whether KDE Plasma's compositor offers its own screenshots on the session bus
// (org.kde.KWin.ScreenShot2).
bool offersScreenshots();

// The whole workspace (every output) from KWin, as raw pixels through a pipe: no file. KWin
// gives it only to a program whose installed desktop file lists the interface under
// X-KDE-DBUS-Restricted-Interfaces and starts this very executable; others are Refused.
// Waits at most timeoutMs for the call and the pixels, alive as the portal's wait is
// (DesktopWait): Escape or a closed window cancels it. Data shorter than KWin's description of
// it, or a picture larger than the screen can be, is Unreadable.
DesktopShot captureWorkspace(int timeoutMs);

} // namespace KWin

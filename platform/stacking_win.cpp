#include "platform/stacking.h"

#include "platform/stacking_p.h"
#include "platform/windows_p.h"

#include <QWidget>

#include <windows.h>

namespace Stacking {

bool setFlagsInPlace(QWidget *window, Qt::WindowFlags flags)
{
    // Elsewhere Qt creates the window with the layer asked for and keeps it itself.
    if (!onWindowsPlatform() || !window->testAttribute(Qt::WA_WState_Created))
        return false;
    // The layer changes in place, Qt told of it so that it keeps the layer when it recreates
    // the window itself.
    window->overrideWindowFlags(flags);
    const bool above = flags.testFlag(Qt::WindowStaysOnTopHint);
    SetWindowPos(reinterpret_cast<HWND>(window->winId()), above ? HWND_TOPMOST : HWND_NOTOPMOST, 0,
                 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

bool overlayStaysAbove()
{
    return false;
}

} // namespace Stacking

#include "platform/stacking.h"

#include "platform/windows_p.h"

#include <QWidget>

#include <windows.h>

namespace Stacking {

void setAboveOthers(QWidget *window, bool above)
{
    if (!window)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, above);
    if (!onWindowsPlatform() || !window->testAttribute(Qt::WA_WState_Created)) {
        // Qt creates the window with the layer asked for (and elsewhere keeps it itself).
        window->setWindowFlags(flags);
        return;
    }
    // QWidget::setWindowFlags() would hide and re-create a shown window: the layer changes
    // in place, Qt told of it so that it keeps the layer when it recreates the window itself.
    window->overrideWindowFlags(flags);
    SetWindowPos(reinterpret_cast<HWND>(window->winId()), above ? HWND_TOPMOST : HWND_NOTOPMOST, 0,
                 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool overlayStaysAbove()
{
    return false;
}

} // namespace Stacking

#include "platform/stacking.h"

#include "platform/stacking_p.h"

#include <QWidget>
#include <QWindow>

namespace Stacking {

bool setFlagsInPlace(QWidget *window, Qt::WindowFlags flags)
{
    QWindow *handle = window->windowHandle();
    if (!handle)
        return false;
    // The native window takes the hint in place (on X11 as _NET_WM_STATE_ABOVE).
    window->overrideWindowFlags(flags);
    handle->setFlags(flags);
    return true;
}

bool overlayStaysAbove()
{
    return true;
}

} // namespace Stacking

#include "platform/stacking.h"

#include <QWidget>
#include <QWindow>

namespace Stacking {

void setAboveOthers(QWidget *window, bool above)
{
    if (!window)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, above);
    if (QWindow *handle = window->windowHandle()) {
        // QWidget::setWindowFlags() would hide and re-create a shown window; the
        // native window takes the hint in place (on X11 as _NET_WM_STATE_ABOVE).
        window->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

bool overlayStaysAbove()
{
    return true;
}

} // namespace Stacking

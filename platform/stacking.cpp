#include "platform/stacking.h"

#include "platform/stacking_p.h"

#include <QWidget>

namespace Stacking {

void setAboveOthers(QWidget *window, bool above)
{
    if (!window)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, above);
    // QWidget::setWindowFlags() would hide and re-create a shown window.
    if (!setFlagsInPlace(window, flags))
        window->setWindowFlags(flags);
}

} // namespace Stacking

/*
 * Reads and sets a window's place in device pixels through its native handle, falling back on Qt's
 * logical geometry where that handle cannot serve.
 */
#include "platform/screen/devicegeometry.h"

#include "platform/windows_p.h"

#include <QWidget>

#include <windows.h>

namespace DeviceGeometry {

QPoint origin(const QWidget *window)
{
    // winId() would create a missing native window, so the attribute is tested first.
    if (onWindowsPlatform() && window->testAttribute(Qt::WA_WState_Created)) {
        POINT corner {0, 0};
        if (ClientToScreen(reinterpret_cast<HWND>(window->winId()), &corner))
            return QPoint(corner.x, corner.y);
    }
    return (QPointF(window->mapToGlobal(QPoint(0, 0))) * window->devicePixelRatioF()).toPoint();
}

void cover(QWidget *window, const QRect &device, qreal ratio)
{
    if (!window->isVisible() || !onWindowsPlatform()) {
        // Rounded outward: 100 device pixels from 0 at ratio 1.5 become 67 logical ones, not 66.
        window->setGeometry(covering(device, ratio));
        return;
    }
    // Qt follows the native window's move and takes its logical place from there.
    SetWindowPos(reinterpret_cast<HWND>(window->winId()), nullptr, device.x(), device.y(),
                 device.width(), device.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

} // namespace DeviceGeometry

#include "platform/screen/devicepointer.h"

#include "platform/windows_p.h"

#include <QCursor>
#include <QMouseEvent>

#include <windows.h>

#include <cmath>

namespace DevicePointer {

void follow()
{
    // The cursor's position is asked in the screen's own pixels instead.
}

QPoint position(const QSinglePointEvent *event, qreal ratio)
{
    const QPointF logicalGlobal = event->globalPosition();
    // Unscaled, the event's own position is the device pixel. Qt makes the process aware of
    // each monitor's scale, so the cursor's position is in the screen's own pixels.
    POINT cursor {};
    if (ratio != 1.0 && onWindowsPlatform() && GetCursorPos(&cursor))
        return QPoint(cursor.x, cursor.y);
    // The small bias keeps a device position that went through a fractional scale
    // (n / 1.5 * 1.5) on its pixel.
    return QPoint(int(std::floor(logicalGlobal.x() * ratio + 1e-6)),
                  int(std::floor(logicalGlobal.y() * ratio + 1e-6)));
}

QPoint current(qreal ratio)
{
    POINT cursor {};
    if (ratio != 1.0 && onWindowsPlatform() && GetCursorPos(&cursor))
        return QPoint(cursor.x, cursor.y);
    const QPointF scaled = QPointF(QCursor::pos()) * ratio;
    return QPoint(int(std::floor(scaled.x() + 1e-6)), int(std::floor(scaled.y() + 1e-6)));
}

void moveTo(const QPoint &devicePosition)
{
    if (onWindowsPlatform())
        SetCursorPos(devicePosition.x(), devicePosition.y());
}

} // namespace DevicePointer

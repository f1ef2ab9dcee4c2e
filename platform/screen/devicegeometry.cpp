/*
 * Pure arithmetic between logical and device pixels, each function with its own rounding: up for a
 * monitor's size, by pixel centres for a fill, outward for a cover.
 */
#include "platform/screen/devicegeometry.h"

#include <QScreen>

#include <cmath>

namespace DeviceGeometry {

QRect monitorRect(const QScreen *monitor)
{
    const QRect logical = monitor->geometry();
    const QSizeF size = QSizeF(logical.size()) * monitor->devicePixelRatio();
    return QRect(logical.topLeft(),
                 QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))));
}

QRect filledPixels(const QRect &logical, const QPointF &deviceOrigin, qreal ratio)
{
    const QPointF topLeft = deviceOrigin + QPointF(logical.topLeft()) * ratio;
    const QPointF bottomRight = topLeft + QPointF(logical.width(), logical.height()) * ratio;
    // The first pixel whose centre is not before the edge: 2.5 gives 2, 2.6 gives 3. At the far
    // edge that pixel is already outside, hence the - 1 below.
    const auto first = [](qreal edge) {
        return int(std::ceil(edge - 0.5));
    };
    return QRect(QPoint(first(topLeft.x()), first(topLeft.y())),
                 QPoint(first(bottomRight.x()) - 1, first(bottomRight.y()) - 1));
}

QRect covering(const QRect &fine, qreal factor)
{
    const int left = int(std::floor(fine.left() / factor));
    const int top = int(std::floor(fine.top() / factor));
    // From left plus width, as QRect's right() is one less: 3 pixels from 1 at factor 2 give 0 to
    // 1.
    const int right = int(std::ceil((fine.left() + fine.width()) / factor));
    const int bottom = int(std::ceil((fine.top() + fine.height()) / factor));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace DeviceGeometry

#include "capture/magnifier.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb GridColour = 0xFF606060;
// Where the picture has no pixel: a neutral checker pattern, not a colour that is not there.
constexpr QRgb MissingLight = 0xFFC8C8C8;
constexpr QRgb MissingDark = 0xFF9A9A9A;
constexpr int MissingTile = 4;

// Black on light pixels, white on dark ones, by their perceived brightness.
QRgb contrastingOutline(QRgb pixel)
{
    return qGray(pixel) >= 128 ? 0xFF000000 : 0xFFFFFFFF;
}

// One axis of the placement: after the pointer when the whole magnifier fits on the monitor
// there, else before it; on a monitor too small for it, from the monitor's start.
int placeAlong(int pointer, int monitorStart, int monitorEnd)
{
    const int after = pointer + 1 + Magnifier::Gap;
    if (after + Magnifier::DeviceSize <= monitorEnd)
        return after;
    const int before = pointer - Magnifier::Gap - Magnifier::DeviceSize;
    if (before >= monitorStart)
        return before;
    return monitorStart;
}

} // namespace

Magnifier::Magnifier(QWidget *overlay)
    : QWidget(overlay)
    , m_canvas(DeviceSize, DeviceSize, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("Magnifier"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas.fill(GridColour);
    hide();
}

QRect Magnifier::placement(const QPoint &pointer, const QRect &monitor)
{
    return QRect(placeAlong(pointer.x(), monitor.left(), monitor.left() + monitor.width()),
                 placeAlong(pointer.y(), monitor.top(), monitor.top() + monitor.height()),
                 DeviceSize, DeviceSize);
}

QRect Magnifier::blockRect(int column, int row)
{
    return QRect(GridLine + column * (Block + GridLine), GridLine + row * (Block + GridLine), Block,
                 Block);
}

void Magnifier::showAround(const QImage &pixels, const QPoint &pointer, const QRect &monitor)
{
    for (int row = 0; row < Span; ++row) {
        for (int column = 0; column < Span; ++column) {
            const QRgb pixel = pixels.pixel(column, row);
            const QRect block = blockRect(column, row);
            for (int y = block.top(); y <= block.bottom(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(m_canvas.scanLine(y));
                for (int x = block.left(); x <= block.right(); ++x) {
                    const bool light = ((x / MissingTile) + (y / MissingTile)) % 2 == 0;
                    line[x] = qAlpha(pixel) ? (pixel | 0xFF000000u)
                                            : (light ? MissingLight : MissingDark);
                }
            }
        }
    }
    // The centre pixel outlined on the grid around its block.
    const QRgb centre = pixels.pixel(Centre, Centre);
    const QRgb outline = contrastingOutline(qAlpha(centre) ? centre : MissingLight);
    const QRect ring = blockRect(Centre, Centre).adjusted(-GridLine, -GridLine, GridLine, GridLine);
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_canvas.scanLine(y));
        for (int x = ring.left(); x <= ring.right(); ++x) {
            if (y == ring.top() || y == ring.bottom() || x == ring.left() || x == ring.right())
                line[x] = outline;
        }
    }

    // Device pixels to the overlay's logical ones: the widget covers the whole picture, a
    // fraction of a logical pixel more where the scale does not divide it.
    const qreal ratio = devicePixelRatioF();
    const QRect device = placement(pointer, monitor);
    const QRect logical(int(std::floor(device.x() / ratio)), int(std::floor(device.y() / ratio)),
                        int(std::ceil(DeviceSize / ratio)) + 1,
                        int(std::ceil(DeviceSize / ratio)) + 1);
    m_devicePlace = device;
    const QRect old = geometry();
    if (logical != old)
        setGeometry(logical);
    if (isHidden())
        show();
    update();
}

void Magnifier::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // Whole device pixels: the picture's corner lands exactly on its device place.
    const QPointF origin = QPointF(m_devicePlace.topLeft()) / ratio - QPointF(geometry().topLeft());
    QImage canvas = m_canvas;
    canvas.setDevicePixelRatio(ratio);
    painter.fillRect(rect(), QColor::fromRgb(GridColour));
    painter.drawImage(origin, canvas);
}

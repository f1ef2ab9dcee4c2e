/*
 * Draws a 15 by 15 sample of pixels as an enlarged grid with the centre pixel's hex text below,
 * and finds a spot for that picture near the pointer. The constructor turns the logical sizes into
 * device pixels once, and the placing and drawing methods rely on those stored sizes, so a new
 * scale needs a new object. Drawing writes blocks and outline straight into the image's rows, then
 * uses a painter for the text strip.
 */
#include "capture/magnifier.h"

#include "capture/sample.h"
#include "colour/colorvalue.h"
#include "platform/screen/frozenscreen.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr QRgb GridColour = 0xFF606060;
constexpr QRgb TextBackground = 0xFF202020;
constexpr QRgb TextColour = 0xFFFFFFFF;
// Where the picture has no pixel: a neutral checker pattern, not a colour that is not there.
constexpr QRgb MissingLight = 0xFFC8C8C8;
constexpr QRgb MissingDark = 0xFF9A9A9A;
// In device pixels and not scaled, unlike the block and the grid line.
constexpr int MissingTile = 4;

// Black on light pixels, white on dark ones, by their perceived brightness.
QRgb contrastingOutline(QRgb pixel)
{
    // qGray weights green most and blue least: pure green gives 127, just under the limit, and so
    // gets a white outline.
    return qGray(pixel) >= 128 ? 0xFF000000 : 0xFFFFFFFF;
}

int devicePixels(qreal logical, qreal ratio)
{
    // At least 1, so that a grid line does not vanish at a small ratio: 1 * 0.4 rounds to 0 and
    // becomes 1.
    return std::max(1, int(std::lround(logical * ratio)));
}

} // namespace

Magnifier::Magnifier(qreal devicePixelRatio, const QFont &font)
    : m_block(devicePixels(LogicalBlock, devicePixelRatio))
    , m_gridLine(devicePixels(1, devicePixelRatio))
    , m_gap(devicePixels(LogicalGap, devicePixelRatio))
    , m_textHeight(devicePixels(LogicalTextHeight, devicePixelRatio))
    , m_ratio(devicePixelRatio)
    , m_font(font)
{
    // One grid line more than blocks, to close the far edge. At ratio 1 this is 15 * 9 + 1 = 136,
    // and the whole picture is 136 x 153.
    const int side = Span * (m_block + m_gridLine) + m_gridLine;
    m_size = QSize(side, side + m_textHeight);
}

QRect Magnifier::blockRect(int column, int row) const
{
    const int pitch = m_block + m_gridLine;
    return QRect(m_gridLine + column * pitch, m_gridLine + row * pitch, m_block, m_block);
}

QRect Magnifier::textRect() const
{
    const int side = m_size.width();
    return QRect(0, side, side, m_textHeight);
}

QRect Magnifier::placement(const QPoint &pointer, const QRect &monitor,
                           const QList<QRect> &avoid) const
{
    // The 1 steps over the pointer's own pixel, so both sides keep the same gap. With a gap of 20
    // and the pointer at x 500, the right place starts at 521 and the left one ends at 479.
    const int after = 1 + m_gap;
    const QPoint right(pointer.x() + after, 0);
    const QPoint left(pointer.x() - m_gap - m_size.width(), 0);
    const int below = pointer.y() + after;
    const int above = pointer.y() - m_gap - m_size.height();
    const std::array<QPoint, 4> corners {QPoint(right.x(), below), QPoint(left.x(), below),
                                         QPoint(right.x(), above), QPoint(left.x(), above)};
    const QRect pointerPixel(pointer, QSize(1, 1));
    const auto clear = [&](const QRect &place, bool readoutToo) {
        if (!monitor.contains(place) || place.intersects(pointerPixel))
            return false;
        if (readoutToo) {
            for (const QRect &other : avoid) {
                if (place.intersects(other))
                    return false;
            }
        }
        return true;
    };
    // The first round keeps clear of the avoid rectangles; the second gives them up but still
    // demands the monitor and the pointer's pixel.
    for (const bool readoutToo : {true, false}) {
        for (const QPoint &corner : corners) {
            const QRect place(corner, m_size);
            if (clear(place, readoutToo))
                return place;
        }
        // Beside the pointer, moved along the other axis as far as the readout needs.
        for (const QPoint &corner : corners) {
            for (const QRect &other : avoid) {
                // Each place touches one edge of the avoided rectangle. QRect's bottom() and
                // right() are its last pixels, hence the + 1.
                for (const QPoint &moved : {QPoint(corner.x(), other.top() - m_size.height()),
                                            QPoint(corner.x(), other.bottom() + 1),
                                            QPoint(other.left() - m_size.width(), corner.y()),
                                            QPoint(other.right() + 1, corner.y())}) {
                    const QRect place(moved, m_size);
                    // Sliding can bring the picture close to the pointer, so the gap is tested
                    // again here; the four corners keep it by construction.
                    if (clear(place, readoutToo)
                        && !place.intersects(QRect(pointer - QPoint(m_gap, m_gap),
                                                   QSize(2 * m_gap + 1, 2 * m_gap + 1))))
                        return place;
                }
            }
        }
    }
    // A monitor too small for it: from the monitor's corner.
    return QRect(monitor.topLeft(), m_size);
}

QImage Magnifier::render(const QImage &pixels) const
{
    QImage canvas(m_size, QImage::Format_RGB32);
    // The blocks leave these lines uncovered, so this fill is the grid.
    canvas.fill(GridColour);
    for (int row = 0; row < Span; ++row) {
        for (int column = 0; column < Span; ++column) {
            const std::optional<QRgb> pixel = FrozenScreen::pixelIn(pixels, QPoint(column, row));
            const QRect block = blockRect(column, row);
            for (int y = block.top(); y <= block.bottom(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(y));
                for (int x = block.left(); x <= block.right(); ++x) {
                    // Counted from the canvas's origin, not the block's, so the checker runs on
                    // unbroken across neighbouring missing pixels.
                    const bool light = ((x / MissingTile) + (y / MissingTile)) % 2 == 0;
                    line[x] = pixel ? *pixel : (light ? MissingLight : MissingDark);
                }
            }
        }
    }
    // The centre pixel outlined on the grid around its block.
    const std::optional<QRgb> centre = FrozenScreen::pixelIn(pixels, QPoint(Centre, Centre));
    const QRgb outline = contrastingOutline(centre.value_or(MissingLight));
    // Grown by one grid line on each side, so the outline replaces grid and covers none of the
    // centre pixel's colour. At ratio 1 the block spans 64 to 71 and the ring 63 to 72.
    const QRect ring
        = blockRect(Centre, Centre).adjusted(-m_gridLine, -m_gridLine, m_gridLine, m_gridLine);
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(y));
        for (int x = ring.left(); x <= ring.right(); ++x) {
            if (y < ring.top() + m_gridLine || y > ring.bottom() - m_gridLine
                || x < ring.left() + m_gridLine || x > ring.right() - m_gridLine)
                line[x] = outline;
        }
    }

    // The centre pixel's hex text where the eye is, in logical pixels for its size.
    const QRect text = textRect();
    QPainter painter(&canvas);
    painter.fillRect(text, QColor::fromRgb(TextBackground));
    painter.setPen(QColor::fromRgb(TextColour));
    QFont font = m_font;
    // Scaled by hand because the canvas has a device pixel ratio of 1.
    font.setPixelSize(std::max(1, int(std::lround(12 * m_ratio))));
    painter.setFont(font);
    painter.drawText(text, Qt::AlignCenter, hexText(centre));
    return canvas;
}

QString Magnifier::hexText(std::optional<QRgb> pixel)
{
    return HexText(SplitColor(sampleColor(pixel)));
}

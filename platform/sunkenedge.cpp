/*
 * Paints the frame as eight filled strips, each one pixel thick, along the box's inner border, and
 * leaves the pixels within them alone.
 */
#include "platform/sunkenedge.h"

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace SunkenEdge {

void draw(QPainter &painter, const QRect &box, const QPalette &palette)
{
    // QRect's right() and bottom() are the last pixels inside the box: one 10 wide at 0 has its
    // outer line on 0 and 9, its inner one on 1 and 8.
    const int left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
    const auto line = [&](int x1, int y1, int x2, int y2, QPalette::ColorRole role) {
        painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), palette.color(role));
    };
    // Outer line; the bottom and right ones take the corners they share with the others.
    line(left, top, right - 1, top, QPalette::Dark);
    line(left, top, left, bottom - 1, QPalette::Dark);
    line(left, bottom, right, bottom, QPalette::Light);
    line(right, top, right, bottom, QPalette::Light);
    // Inner line.
    line(left + 1, top + 1, right - 2, top + 1, QPalette::Shadow);
    line(left + 1, top + 1, left + 1, bottom - 2, QPalette::Shadow);
    line(left + 1, bottom - 1, right - 1, bottom - 1, QPalette::Midlight);
    line(right - 1, top + 1, right - 1, bottom - 1, QPalette::Midlight);
}

} // namespace SunkenEdge

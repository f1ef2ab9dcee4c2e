#pragma once

class QPainter;
class QPalette;
class QRect;

// The classic desktop's two-pixel sunken edge round a box: outer line shadow above and left,
// highlight below and right; inner line dark shadow above and left, light grey below and
// right. Unlike a single shaded line it shows on any fill, white included.
namespace SunkenEdge {

constexpr int Width = 2;

void draw(QPainter &painter, const QRect &box, const QPalette &palette);

} // namespace SunkenEdge

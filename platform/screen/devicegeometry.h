#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

class QScreen;
class QWidget;

// Where things are in device pixels of the virtual screen (on X11 the root window's own
// coordinates), where Qt knows them only in logical pixels, rounded.
namespace DeviceGeometry {

// The top-left corner of a shown window's inside (its client area). On X11 asked of the
// server, which alone knows it exactly at a fractional scale, once until the window moves;
// elsewhere Qt's logical place times the window's device pixel ratio.
QPoint origin(const QWidget *window);

// Places a top-level window over exactly these device pixels of the virtual screen, ratio
// device pixels to a logical one: called before the window is shown, as near as its logical
// place can say, and once more when it is shown, exactly. On X11 the logical place is the
// device one scaled from the root's origin. On Windows logical places keep each monitor's
// corner in device pixels and scale its size, so at a fractional ratio a window across
// monitors left of or above the primary has no logical place that maps there exactly, and
// Qt puts back the logical place as it shows the window: the shown window's native one is
// set itself.
void cover(QWidget *window, const QRect &device, qreal ratio);

// A monitor's rectangle in device pixels. Qt keeps a screen's origin in device pixels and
// scales only its size; a size that the scale leaves with a fraction is rounded up, so that
// the monitor's last row and column are its own.
QRect monitorRect(const QScreen *monitor);

// The device pixels a rectangle of logical pixels fills when its logical origin stands at
// deviceOrigin, ratio device pixels to a logical one: those whose centres it holds (a centre
// on its left or top edge in, on its right or bottom edge out), as a window fills them.
QRect filledPixels(const QRect &logical, const QPointF &deviceOrigin, qreal ratio);

// The rectangle of coarser pixels, each factor finer ones across and down, that covers a
// rectangle of the finer ones wholly: a fraction of a coarser pixel more where the factor does
// not divide it (the logical pixels over device pixels, the screen's over a finer picture's).
QRect covering(const QRect &fine, qreal factor);

} // namespace DeviceGeometry

#pragma once

#include <QPoint>

class QWidget;

// Where things are in device pixels of the virtual screen (on X11 the root window's own
// coordinates), where Qt knows them only in logical pixels, rounded.
namespace DeviceGeometry {

// The top-left corner of a shown window's inside (its client area). On X11 asked of the
// server, which alone knows it exactly at a fractional scale; elsewhere Qt's logical place
// times the window's device pixel ratio.
QPoint origin(const QWidget *window);

} // namespace DeviceGeometry

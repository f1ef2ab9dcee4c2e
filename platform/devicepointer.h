#pragma once

#include <QPoint>
#include <QPointF>

namespace DevicePointer {

// Where the pointer is now, in device pixels of the virtual screen (on X11 the root window's
// coordinates, asked of the server: Qt hands on positions already turned into logical
// pixels, which at a fractional scale no longer name one device pixel). Where there is no
// server to ask, the event's own global position is scaled by ratio.
QPoint position(const QPointF &logicalGlobal, qreal ratio);

} // namespace DevicePointer

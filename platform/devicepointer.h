#pragma once

#include <QPoint>
#include <QPointF>

namespace DevicePointer {

// Where the pointer is now, in device pixels of the virtual screen (on X11 the root window's
// coordinates). At a scale other than 1 they are asked of the server: Qt hands on positions
// already turned into logical pixels, which then no longer name one device pixel. Unscaled,
// or where there is no server to ask, the event's own global position is scaled by ratio.
QPoint position(const QPointF &logicalGlobal, qreal ratio);

// Moves the pointer to a device position of the virtual screen, exactly, where the windowing
// system lets a program do that (X11); elsewhere it does nothing. The windowing system then
// reports the move like one of the mouse.
void moveTo(const QPoint &devicePosition);

} // namespace DevicePointer

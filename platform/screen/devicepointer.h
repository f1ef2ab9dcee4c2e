#pragma once

#include <QPoint>
#include <QPointF>

class QSinglePointEvent;

namespace DevicePointer {

// Starts following the pointer's events as the windowing system sends them, for position():
// once, before the events that matter arrive. Harmless to call again.
void follow();

// The device pixel of the virtual screen (on X11 the root window's coordinates) that a pointer
// event (a move, a press or a release) being handled stands for. At a scale
// other than 1 Qt hands on positions rounded to logical pixels, which then no longer name one
// device pixel: on X11 the event's own position is taken, as the server sent it (followed
// since follow()), and only an event not seen there makes it ask the server where the pointer
// is. Unscaled, or where there is no server, the global position is scaled by ratio.
QPoint position(const QSinglePointEvent *event, qreal ratio);

// Where the pointer is now, outside any event: asked of the server on X11 (Qt's own answer is
// rounded to logical pixels), elsewhere Qt's position scaled by ratio.
QPoint current(qreal ratio);

// Moves the pointer to a device position of the virtual screen, exactly, where the windowing
// system lets a program do that (X11); elsewhere it does nothing. The windowing system then
// reports the move like one of the mouse.
void moveTo(const QPoint &devicePosition);

} // namespace DevicePointer

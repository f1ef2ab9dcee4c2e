#pragma once

class QWidget;

namespace Stacking {

// Puts a top-level window into, or takes it out of, the layer above all other
// windows, without moving, resizing or re-creating it. Failures are silent.
void setAboveOthers(QWidget *window, bool above);

// Whether a window shown without the window manager (the pick's overlay) lies above the
// windows of that layer by itself: on X11 it is stacked over every managed window, on
// Windows a topmost window covers it.
bool overlayStaysAbove();

} // namespace Stacking

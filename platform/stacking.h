#pragma once

class QWidget;

namespace Stacking {

// Puts a top-level window into, or takes it out of, the layer above all other
// windows, without moving, resizing or re-creating it. Failures are silent.
void setAboveOthers(QWidget *window, bool above);

} // namespace Stacking

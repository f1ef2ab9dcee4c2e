#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The pick as a screen reader meets it: the overlay is a window named after the command, and
// the pipette in it, a canvas named by the readout, holds the focus while it is open.
namespace CaptureAccessible {

// For QAccessible::installFactory: the overlay's interface and its pipette's.
QAccessibleInterface *factory(const QString &className, QObject *object);

} // namespace CaptureAccessible

#pragma once

#include <Qt>

class QWidget;

namespace Stacking {

// The system's own way to give a shown window new flags without re-creating it, the
// above-others hint among them; false where it has none for this window, which then takes the
// flags from QWidget::setWindowFlags().
bool setFlagsInPlace(QWidget *window, Qt::WindowFlags flags);

} // namespace Stacking

#include "platform/screen/overlaysurface.h"

// Windows has no server-side drawing for the overlay to share: the overlay paints itself.
std::unique_ptr<OverlaySurface> OverlaySurface::create(QWidget *)
{
    return nullptr;
}

OverlaySurface::~OverlaySurface() = default;

void OverlaySurface::put(const QImage &, const QPoint &) { }

void OverlaySurface::restore(const QRect &) { }

void OverlaySurface::flush() { }

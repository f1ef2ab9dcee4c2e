#include "mainwindow/windowplace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace WindowPlace {

namespace {

qint32 roundEven(double twips)
{
    return static_cast<qint32>(std::nearbyint(twips));
}

// Twips as 64-bit numbers, so that a stored place near the 32-bit limits cannot overflow the
// comparisons.
struct TwipsRect
{
    std::int64_t left, top, right, bottom; // right and bottom exclusive
};

TwipsRect toTwips(const QRect &monitor, const Screen &screen)
{
    const auto left = std::int64_t(roundEven(monitor.x() * screen.twipsPerPixelX));
    const auto top = std::int64_t(roundEven(monitor.y() * screen.twipsPerPixelY));
    return {left, top, left + roundEven(monitor.width() * screen.twipsPerPixelX),
            top + roundEven(monitor.height() * screen.twipsPerPixelY)};
}

} // namespace

Place maximumPlace(const QRect &monitor, const QSize &outer, const Screen &screen)
{
    return {roundEven((monitor.width() - outer.width()) * screen.twipsPerPixelX),
            roundEven((monitor.height() - outer.height()) * screen.twipsPerPixelY)};
}

bool keepsStored(const Place &stored, const QSize &outer, int titleHeight, const Screen &screen)
{
    if (stored.left == -1 || stored.top == -1)
        return false;
    const std::int64_t width = roundEven(outer.width() * screen.twipsPerPixelX);
    const int barPixels = titleHeight > 0 ? titleHeight : outer.height();
    const std::int64_t barHeight = roundEven(barPixels * screen.twipsPerPixelY);
    for (const QRect &monitor : screen.monitors) {
        const TwipsRect area = toTwips(monitor, screen);
        const Place max = maximumPlace(monitor, outer, screen);
        const bool withinMaximum
            = stored.left <= area.left + max.left && stored.top <= area.top + max.top;
        const bool barOnMonitor = stored.left + width > area.left && stored.left < area.right
            && stored.top + barHeight > area.top && stored.top < area.bottom;
        if (withinMaximum && barOnMonitor)
            return true;
    }
    return false;
}

Place centred(const QSize &outer, const Screen &screen)
{
    // With no monitor known Qt stands in a screen of no size; centring on it would put the
    // window mostly above and left of the screen's corner.
    const auto found = std::find_if(screen.monitors.cbegin(), screen.monitors.cend(),
                                    [](const QRect &monitor) { return !monitor.isEmpty(); });
    if (found == screen.monitors.cend())
        return {0, 0};
    const QRect primary = *found;
    const TwipsRect area = toTwips(primary, screen);
    const Place max = maximumPlace(primary, outer, screen);
    return {qint32(area.left + max.left / 2), qint32(area.top + max.top / 2)};
}

} // namespace WindowPlace

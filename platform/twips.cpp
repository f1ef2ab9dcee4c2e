/*
 * Converts lengths between twips and pixels for each axis, asking the primary screen for its
 * density at each call, so no factor is cached.
 */
#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace Twips {

namespace {

constexpr double TwipsPerInch = 1440.0;
constexpr double FallbackDpi = 96.0;

double logicalDpi(bool horizontal)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no screen, 96 dpi gives 1440 / 96 = 15 twips a pixel.
    if (!screen)
        return FallbackDpi;
    const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return dpi > 0 ? dpi : FallbackDpi;
}

} // namespace

double perPixelX()
{
    return TwipsPerInch / logicalDpi(true);
}

double perPixelY()
{
    return TwipsPerInch / logicalDpi(false);
}

int toPixelsX(double twips)
{
    // lround takes halves away from zero: at 96 dpi 22.5 twips are 1.5 pixels and give 2.
    return static_cast<int>(std::lround(twips / perPixelX()));
}

int toPixelsY(double twips)
{
    return static_cast<int>(std::lround(twips / perPixelY()));
}

double fromPixelsX(int pixels)
{
    return pixels * perPixelX();
}

double fromPixelsY(int pixels)
{
    return pixels * perPixelY();
}

} // namespace Twips

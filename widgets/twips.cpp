#include "widgets/twips.h"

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
    if (!screen)
        return FallbackDpi;
    const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return dpi > 0 ? dpi : FallbackDpi;
}

// One division, so that a quotient that is whole (55 px at 110 dpi: 720 twips) comes out
// whole and is not cut to the twip below it.
int wholeTwips(int pixels, double dpi)
{
    return static_cast<int>(std::floor(pixels * TwipsPerInch / dpi));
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
    return static_cast<int>(std::lround(twips / perPixelX()));
}

int toPixelsY(double twips)
{
    return static_cast<int>(std::lround(twips / perPixelY()));
}

int fromPixelsX(int pixels)
{
    return wholeTwips(pixels, logicalDpi(true));
}

int fromPixelsY(int pixels)
{
    return wholeTwips(pixels, logicalDpi(false));
}

} // namespace Twips

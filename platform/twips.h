#pragma once

// Layout figures are kept in twips (1/1440 inch), as the window has always been
// described; these convert them with the primary screen's logical density.
namespace Twips {

double perPixelX();
double perPixelY();

// Rounded to the nearest pixel.
int toPixelsX(double twips);
int toPixelsY(double twips);

double fromPixelsX(int pixels);
double fromPixelsY(int pixels);

} // namespace Twips

#pragma once

// The window's layout and its stored place are in twips (1/1440 inch); these convert them
// with the primary screen's logical density.
namespace Twips {

double perPixelX();
double perPixelY();

// Rounded to the nearest pixel.
int toPixelsX(double twips);
int toPixelsY(double twips);

// Whole twips, cut to the twip below: a place is kept as a whole number of twips, and a
// fraction in the settings file is read back cut in the same way.
int fromPixelsX(int pixels);
int fromPixelsY(int pixels);

} // namespace Twips

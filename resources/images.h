#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures compiled into the program.
namespace Images {

// The application and window icon, in every size drawn (16, 32 and 48 pixels).
QIcon application();

// The 16 × 16 toolbar pictures: 1 the pipette (capture), 2 the colour grid (select),
// 3 the two sheets (copy). Pixels of exactly the mask colour #C0C0C0 are transparent.
// Any other index gives a null pixmap.
QPixmap toolbarPicture(int index);

// The 32 × 32 pointer picture: a pipette whose tip lies on the hot spot (16, 16).
QPixmap pointer101();

// The colour that the toolbar pictures treat as transparent.
inline constexpr QRgb toolbarMaskColor = 0xFFC0C0C0;

} // namespace Images

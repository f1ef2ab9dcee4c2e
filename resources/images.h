#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

// The pictures compiled into the program. They are drawn pixel by pixel for a scale of 1; at
// other scales each is made afresh for the screen's device pixels (see scaledSharp), so no
// picture is smoothed by the toolkit at the moment it is drawn.
namespace Images {

// The application and window icon, in every size drawn (16, 32 and 48 pixels), and the two
// larger ones at twice their size (64 and 96 pixels).
QIcon application();

// The sizes each toolbar picture is drawn in, for the scales 1, 1.25 and 1.5 (2 is twice 16).
inline constexpr int toolbarPictureSizes[] = {16, 20, 24};

// The toolbar pictures as drawn at size (one of toolbarPictureSizes): 1 the pipette
// (capture), 2 the colour grid (select), 3 the two sheets (copy). Pixels of exactly the mask
// colour #C0C0C0 are transparent. Any other index or size gives a null pixmap.
QPixmap toolbarPicture(int index, int size = 16);

// The toolbar picture as an icon of 16 logical pixels for any scale, made when first drawn
// for the screen's device pixels (in every mode, from the toolkit's form of the picture for
// that mode): a size drawn is that drawing itself (16 at 1, 20 at 1.25, 24 at 1.5); a whole
// multiple of one is that drawing in square blocks (2, 2.5, 3); any other is the nearest
// drawing made to size by scaledSharp. Any other index gives a null icon.
QIcon toolbarIcon(int index);

// Which drawn size the icon of pixels device pixels is made from, as toolbarIcon says.
int toolbarPictureSizeFor(int pixels);

// The 32 × 32 pointer picture: a pipette whose tip lies on the hot spot (16, 16).
QPixmap pointer101();

// The pipette pointer for a screen of ratio device pixels a logical pixel: the picture made
// by scaledSharp at that ratio, in device pixels (its own ratio 1), its hot spot on the first
// device pixel of the tip's pixel. At 1 it is pointer101 with the hot spot (16, 16).
QCursor pipetteCursor(qreal ratio);

// picture at ratio times its size (rounded), each new pixel the colour of the picture's pixel
// that it falls in: edges stay hard and no colours are mixed, and at a whole ratio each pixel
// becomes a square block. The result's own ratio is 1.
QImage scaledSharp(const QImage &picture, qreal ratio);

// Where a picture's pixel begins in scaledSharp's result of a picture of the given size.
int scaledSharpStart(int pixel, int size, int scaledSize);

// The colour that the toolbar pictures treat as transparent.
inline constexpr QRgb toolbarMaskColor = 0xFFC0C0C0;

} // namespace Images

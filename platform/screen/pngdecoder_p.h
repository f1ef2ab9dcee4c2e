#pragma once

#include <QByteArray>
#include <QImage>

// The screenshot portals hand over a PNG of the whole screen; this reads it, within the limits
// of a screen: no picture larger than the largest screen, and no compressed stream longer than
// its picture needs, so that no file, however made, costs more than a screenful's time and
// memory. Safe to call from any thread.
namespace PngDecoder {

// The largest picture read, in bytes of 32-bit pixels: eight outputs of 8K, and no larger than
// Qt itself would read.
qint64 largestPicture();

// The picture in the bytes of a PNG file: as Qt reads it (an 8-bit RGB PNG as RGB32 and an RGBA
// one as ARGB32, only sooner, and any other kind through Qt's reader), null when they hold
// none, when it is no PNG, when the picture is larger than largestPicture() or more than 32767
// pixels across or down, or when its compressed stream holds more than the picture's lines.
QImage decode(const QByteArray &file);

} // namespace PngDecoder

#pragma once

#include <QImage>
#include <QSize>

// The last step of reading an 8-bit RGB or RGBA PNG: its inflated lines, each a filter byte and
// the pixels' bytes, made into the picture by undoing each line's filter. A screen-sized
// picture is made by several threads at once.
namespace PngFilters {

// The picture of size from lines, of channels (3 or 4) bytes a pixel, as RGB32 or ARGB32; null
// where a line's filter is none of the five. lines must be readable three bytes past their end:
// the filters read a pixel's bytes four at a time.
QImage unfilter(const uchar *lines, QSize size, int channels);

} // namespace PngFilters

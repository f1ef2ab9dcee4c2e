#pragma once

#include <QByteArray>
#include <QtGlobal>

// The first step of reading a PNG: the walk over its chunks, which finds the header and the
// compressed stream and says whether the file is within the decoder's own reach or is for Qt's
// reader to judge.
namespace PngChunks {

// The largest side of a picture read: an X screen has no more (its coordinates are 16-bit).
constexpr quint32 MaxSide = 0x7FFF;

struct Header
{
    int width = 0;
    int height = 0;
    uchar depth = 0;
    uchar colourType = 0;
    bool interlaced = false;
};

struct Walk
{
    // The signature, then a header of the right length first.
    bool png = false;
    Header header;
    // The first run of picture data chunks, the stream libpng inflates.
    QByteArray stream;
    // Within this decoder's own reach: an 8-bit RGB or RGBA picture without interlacing or key
    // colour, every chunk whole and known as libpng would take it, its data in one run, an end.
    bool ownReach = false;
};

// The chunks of file, from its signature to its end chunk or as far as they are whole; no
// picture (png false) where the signature or a valid header of a side up to MaxSide is not first.
Walk walk(const QByteArray &file);

// The bytes of the picture's filtered lines: a filter byte and the pixels' bits for each line,
// of each of the seven passes of an interlaced picture that has pixels; 0 for no valid header.
qint64 lineBytes(const Header &header);

} // namespace PngChunks

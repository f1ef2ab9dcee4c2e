#include "platform/screen/pngchunks_p.h"

#include <QByteArrayView>
#include <QtEndian>

#include <libdeflate.h>

#include <cstring>
#include <optional>

namespace {

using PngChunks::Header;
using PngChunks::MaxSide;

// The signature and a header chunk of the right length first, with the one compression and
// filter method, not interlaced or interlaced by Adam7, and sides from 1 to MaxSide.
std::optional<Header> readHeader(const uchar *bytes, qsizetype size)
{
    static constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
    if (size < 8 + 12 + 13 || std::memcmp(bytes, Signature, 8) != 0
        || qFromBigEndian<quint32>(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const uchar *header = bytes + 16;
    const quint32 width = qFromBigEndian<quint32>(header),
                  height = qFromBigEndian<quint32>(header + 4);
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide || header[10] != 0
        || header[11] != 0 || header[12] > 1)
        return std::nullopt;
    return Header {int(width), int(height), header[8], header[9], header[12] == 1};
}

// Depth 8; colour type 2 (RGB) or 6 (RGBA); not interlaced.
bool ownKind(const Header &header)
{
    return header.depth == 8 && (header.colourType == 2 || header.colourType == 6)
        && !header.interlaced;
}

// A whole chunk, at at in the file, as libpng takes it without a word. Whatever libpng refuses
// or passes over is Qt's to judge: a broken checksum, a name not of four letters, a chunk needed
// to read the picture that this decoder does not know, a second header, picture data broken by
// another chunk, a key colour.
bool takenAsIs(const uchar *chunk, quint32 length, qsizetype at, bool afterStream)
{
    const QByteArrayView type(chunk + 4, 4);
    if (libdeflate_crc32(0, chunk + 4, size_t(length) + 4)
        != qFromBigEndian<quint32>(chunk + 8 + length))
        return false;
    for (const char letter : type) {
        if ((letter | 0x20) < 'a' || (letter | 0x20) > 'z')
            return false;
    }
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && type != "IHDR" && type != "IDAT" && type != "IEND")
        return false;
    return !(type == "IHDR" && at != 8) && !(type == "IDAT" && afterStream) && type != "tRNS";
}

// The channels of a pixel, 0 for a depth its colour type does not have.
int channelsOf(const Header &header)
{
    const int depth = header.depth;
    const bool wholeBytes = depth == 8 || depth == 16;
    const bool bits = depth == 1 || depth == 2 || depth == 4;
    switch (header.colourType) {
    case 0: // grey
        return wholeBytes || bits ? 1 : 0;
    case 2: // RGB
        return wholeBytes ? 3 : 0;
    case 3: // palette
        return depth == 8 || bits ? 1 : 0;
    case 4: // grey and alpha
        return wholeBytes ? 2 : 0;
    case 6: // RGBA
        return wholeBytes ? 4 : 0;
    default:
        return 0;
    }
}

} // namespace

namespace PngChunks {

Walk walk(const QByteArray &file)
{
    const auto *bytes = reinterpret_cast<const uchar *>(file.constData());
    const qsizetype size = file.size();
    Walk walk;
    const std::optional<Header> header = readHeader(bytes, size);
    if (!header)
        return walk;
    walk.png = true;
    walk.header = *header;
    bool ownReach = ownKind(*header);
    bool ended = false, inStream = false, afterStream = false;
    for (qsizetype at = 8; at + 8 <= size && !ended;) {
        const quint32 length = qFromBigEndian<quint32>(bytes + at);
        const QByteArrayView type(bytes + at + 4, 4);
        if (type == "IDAT" && !afterStream) {
            inStream = true;
            walk.stream.append(reinterpret_cast<const char *>(bytes + at + 8),
                               qMin(qsizetype(length), size - at - 8));
        } else if (inStream) {
            afterStream = true;
        }
        // A chunk cut short ends the walk.
        if (at + 12 > size || length > 0x7FFFFFFFu || length > quint64(size - at - 12))
            break;
        ownReach = ownReach && takenAsIs(bytes + at, length, at, afterStream);
        ended = type == "IEND";
        at += 12 + qsizetype(length);
    }
    walk.ownReach = ownReach && ended && inStream;
    return walk;
}

qint64 lineBytes(const Header &header)
{
    const qint64 bits = qint64(channelsOf(header)) * header.depth;
    const auto passBytes = [bits](qint64 columns, qint64 rows) {
        return columns > 0 && rows > 0 ? rows * (1 + (columns * bits + 7) / 8) : 0;
    };
    if (!bits)
        return 0;
    if (!header.interlaced)
        return passBytes(header.width, header.height);
    // Adam7: each pass's first column and row, and its steps across and down.
    static constexpr int Passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const auto &pass : Passes)
        total += passBytes((header.width - pass[0] + pass[2] - 1) / pass[2],
                           (header.height - pass[1] + pass[3] - 1) / pass[3]);
    return total;
}
} // namespace PngChunks

#include "platform/screen/pngdecoder_p.h"

#include "platform/screen/pngchunks_p.h"
#include "platform/screen/pngfilters_p.h"
#include "platform/screen/pnginflate_p.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

// The portals hand over an 8-bit RGB or RGBA PNG of the whole screen. Decoded by Qt (zlib's
// inflate, then libpng's filters, then a conversion) it takes most of the pick's time after
// the answer; libdeflate inflates the whole stream at once several times faster, and the
// filters are undone straight into the picture's own format. Anything else a PNG may be
// (another depth or colour type, a palette, transparency by a key colour, interlacing) is
// left to Qt, and so is a file this decoder cannot make sense of, so that Qt says the last
// word; but only once the stream is known to end within the picture's lines, since libpng
// inflates whatever follows them to its end before it gives the picture.
// Three steps, each in files of its own: the walk over the chunks (pngchunks), the inflate
// (pnginflate) and the filters (pngfilters).

namespace {

// Eight outputs of 8K, as for KWin's raw pixels.
constexpr qint64 MaxPictureBytes = qint64(1) << 31;

using PngInflate::Inflated;

QImage readByQt(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

// The decoder's own answer: the picture, or no picture for a stream longer than its lines
// or no memory for them; none where the file is for Qt's reader to judge.
std::optional<QImage> decodeOwn(const PngChunks::Walk &walk, qint64 bytes)
{
    // Three bytes more: the filters read a pixel's bytes four at a time.
    const std::unique_ptr<uchar[]> raw(new (std::nothrow) uchar[size_t(bytes + 3)]);
    if (!raw)
        return QImage();
    std::memset(raw.get() + bytes, 0, 3);
    const Inflated inflated = PngInflate::inflateLines(walk.stream, raw.get(), bytes);
    if (inflated == Inflated::TooLong)
        return QImage();
    if (!walk.ownReach || inflated != Inflated::Whole)
        return std::nullopt;
    const PngChunks::Header &header = walk.header;
    QImage picture = PngFilters::unfilter(raw.get(), QSize(header.width, header.height),
                                          header.colourType == 2 ? 3 : 4);
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

} // namespace

namespace PngDecoder {

qint64 largestPicture()
{
    const qint64 qtLimit = qint64(QImageReader::allocationLimit()) << 20;
    return qtLimit > 0 ? qMin(qtLimit, MaxPictureBytes) : MaxPictureBytes;
}

QImage decode(const QByteArray &file)
{
    const PngChunks::Walk walk = PngChunks::walk(file);
    if (!walk.png)
        return {};
    const PngChunks::Header &header = walk.header;
    const qint64 bytes = PngChunks::lineBytes(header);
    // The lines then take at most twice the picture's bytes (16-bit RGBA), and a filter byte
    // or two for each row.
    if (!bytes || qint64(header.width) * header.height * 4 > largestPicture())
        return {};
    if (std::optional<QImage> own = decodeOwn(walk, bytes))
        return *std::move(own);
    return readByQt(file);
}

} // namespace PngDecoder

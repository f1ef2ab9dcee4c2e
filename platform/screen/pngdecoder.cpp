#include "platform/screen/pngdecoder_p.h"

#include <QBuffer>
#include <QImageReader>
#include <QThread>
#include <QtEndian>

#include <libdeflate.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
#include <emmintrin.h>
#define DAPPLEWICK_PNG_SSE2 1
#endif

// The portals hand over an 8-bit RGB or RGBA PNG of the whole screen. Decoded by Qt (zlib's
// inflate, then libpng's filters, then a conversion) it takes most of the pick's time after
// the answer; libdeflate inflates the whole stream at once several times faster, and the
// filters are undone straight into the picture's own format. Anything else a PNG may be
// (another depth or colour type, a palette, transparency by a key colour, interlacing) is
// left to Qt, and so is a file this decoder cannot make sense of, so that Qt says the last
// word; but only once the stream is known to end within the picture's lines, since libpng
// inflates whatever follows them to its end before it gives the picture.
// Three steps: the walk over the chunks, the inflate, the filters.

namespace {

// Eight outputs of 8K, as for KWin's raw pixels.
constexpr qint64 MaxPictureBytes = qint64(1) << 31;
// The largest side of a picture read: an X screen has no more (its coordinates are 16-bit).
constexpr quint32 MaxSide = 0x7FFF;

enum PngFilter : uchar { FilterNone, FilterSub, FilterUp, FilterAverage, FilterPaeth };

#if DAPPLEWICK_PNG_SSE2
// One pixel's four channels in 16-bit lanes, in the picture's byte order (blue, green, red,
// alpha); a PNG pixel's bytes (red, green, blue, alpha) are put into that order.
inline __m128i pictureLanes(const uchar *pixel)
{
    quint32 value;
    std::memcpy(&value, pixel, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(value)), _mm_setzero_si128());
}

inline __m128i fileLanes(const uchar *pixel)
{
    return _mm_shufflelo_epi16(pictureLanes(pixel), _MM_SHUFFLE(3, 0, 1, 2));
}

inline __m128i absolute(__m128i lanes)
{
    return _mm_max_epi16(lanes, _mm_sub_epi16(_mm_setzero_si128(), lanes));
}

// Undoes one row's filter for the pixels from up to to: in, the row's filtered bytes of
// channels bytes a pixel (read four at a time, so three bytes past the span must be
// readable); out, the picture's line, its pixels before from already made; above, the line
// above it, null for the first.
template<int Channels, PngFilter Filter>
void unfilterLine(const uchar *in, quint32 *out, const quint32 *above, int from, int to)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set_epi16(0, 0, 0, 0, 0xFF, 0, 0, 0);
    // A line's made pixels are what the filter saw: opaque where the file has no alpha.
    __m128i left = from > 0 ? pictureLanes(reinterpret_cast<const uchar *>(out + from - 1)) : zero;
    __m128i upperLeft = from > 0 && above
        ? pictureLanes(reinterpret_cast<const uchar *>(above + from - 1))
        : zero;
    for (int x = from; x < to; ++x) {
        const __m128i raw = fileLanes(in + qsizetype(x) * Channels);
        const __m128i up = above ? pictureLanes(reinterpret_cast<const uchar *>(above + x)) : zero;
        __m128i predicted = zero;
        if constexpr (Filter == FilterSub) {
            predicted = left;
        } else if constexpr (Filter == FilterUp) {
            predicted = up;
        } else if constexpr (Filter == FilterAverage) {
            predicted = _mm_srli_epi16(_mm_add_epi16(left, up), 1);
        } else if constexpr (Filter == FilterPaeth) {
            // The neighbour nearest to left + up - upper left: left first, then up.
            const __m128i fromLeft = absolute(_mm_sub_epi16(up, upperLeft));
            const __m128i fromUp = absolute(_mm_sub_epi16(left, upperLeft));
            const __m128i fromCorner = absolute(
                _mm_sub_epi16(_mm_add_epi16(left, up), _mm_add_epi16(upperLeft, upperLeft)));
            const __m128i notLeft = _mm_or_si128(_mm_cmpgt_epi16(fromLeft, fromUp),
                                                 _mm_cmpgt_epi16(fromLeft, fromCorner));
            const __m128i notUp = _mm_cmpgt_epi16(fromUp, fromCorner);
            const __m128i upOrCorner
                = _mm_or_si128(_mm_and_si128(notUp, upperLeft), _mm_andnot_si128(notUp, up));
            predicted
                = _mm_or_si128(_mm_and_si128(notLeft, upOrCorner), _mm_andnot_si128(notLeft, left));
        }
        left = _mm_and_si128(_mm_add_epi16(raw, predicted), _mm_set1_epi16(0xFF));
        if constexpr (Channels == 3)
            left = _mm_or_si128(left, opaque);
        out[x] = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(left, zero)));
        upperLeft = up;
    }
}
#else
inline int paeth(int left, int up, int upperLeft)
{
    const int fromLeft = qAbs(up - upperLeft), fromUp = qAbs(left - upperLeft),
              fromCorner = qAbs(left + up - 2 * upperLeft);
    if (fromLeft <= fromUp && fromLeft <= fromCorner)
        return left;
    return fromUp <= fromCorner ? up : upperLeft;
}

template<int Channels, PngFilter Filter>
void unfilterLine(const uchar *in, quint32 *out, const quint32 *above, int from, int to)
{
    int left[4] = {}, upperLeft[4] = {};
    if (from > 0) {
        const QRgb made = out[from - 1], over = above ? above[from - 1] : 0u;
        const int madeLanes[4] = {qRed(made), qGreen(made), qBlue(made), qAlpha(made)};
        const int overLanes[4] = {qRed(over), qGreen(over), qBlue(over), qAlpha(over)};
        for (int c = 0; c < 4; ++c) {
            left[c] = madeLanes[c];
            upperLeft[c] = overLanes[c];
        }
    }
    for (int x = from; x < to; ++x) {
        const QRgb over = above ? above[x] : 0u;
        const int up[4] = {qRed(over), qGreen(over), qBlue(over), qAlpha(over)};
        int value[4] = {0, 0, 0, 0xFF};
        for (int c = 0; c < Channels; ++c) {
            int predicted = 0;
            if constexpr (Filter == FilterSub)
                predicted = left[c];
            else if constexpr (Filter == FilterUp)
                predicted = up[c];
            else if constexpr (Filter == FilterAverage)
                predicted = (left[c] + up[c]) >> 1;
            else if constexpr (Filter == FilterPaeth)
                predicted = paeth(left[c], up[c], upperLeft[c]);
            value[c] = (in[qsizetype(x) * Channels + c] + predicted) & 0xFF;
        }
        out[x] = qRgba(value[0], value[1], value[2], value[3]);
        for (int c = 0; c < 4; ++c) {
            left[c] = value[c];
            upperLeft[c] = up[c];
        }
    }
}
#endif

// A filter known to be one of the five.
template<int Channels>
void unfilterLine(uchar filter, const uchar *in, quint32 *out, const quint32 *above, int from,
                  int to)
{
    switch (filter) {
    case FilterNone:
        unfilterLine<Channels, FilterNone>(in, out, above, from, to);
        break;
    case FilterSub:
        unfilterLine<Channels, FilterSub>(in, out, above, from, to);
        break;
    case FilterUp:
        unfilterLine<Channels, FilterUp>(in, out, above, from, to);
        break;
    case FilterAverage:
        unfilterLine<Channels, FilterAverage>(in, out, above, from, to);
        break;
    default:
        unfilterLine<Channels, FilterPaeth>(in, out, above, from, to);
        break;
    }
}

// Each pixel is made from the one to its left and those above, so a line is made left to
// right and the lines top to bottom. A screen-sized picture is cut into bands of columns
// instead, one thread each, every band a line behind the one to its left; a single band is
// the whole picture in one go.
constexpr int MinBandWidth = 256;
constexpr qint64 MinPixelsToShare = qint64(1) << 19;
constexpr int MaxBands = 8;

int bandsFor(int width, int height)
{
    if (qint64(width) * height < MinPixelsToShare)
        return 1;
    return qBound(1, qMin(QThread::idealThreadCount(), width / MinBandWidth), MaxBands);
}

class Unfiltering
{
public:
    Unfiltering(const uchar *raw, int channels, QImage &picture)
        : m_raw(raw)
        , m_channels(channels)
        , m_lineBytes(qint64(picture.width()) * channels + 1)
        , m_width(picture.width())
        , m_height(picture.height())
        // Taken once: QImage's own accessors may not be called from several threads.
        , m_bits(picture.bits())
        , m_bytesPerLine(picture.bytesPerLine())
        , m_bands(bandsFor(m_width, m_height))
        , m_linesDone(size_t(m_bands))
    {
    }

    void run()
    {
        std::vector<std::thread> helpers;
        int band = 1;
        try {
            for (; band < m_bands; ++band)
                helpers.emplace_back([this, band] { unfilterBand(band); });
        } catch (const std::exception &) {
            // No thread to spare: a band waits only for those to its left, so the rest are
            // made here after the first.
        }
        unfilterBand(0);
        for (int rest = band; rest < m_bands; ++rest)
            unfilterBand(rest);
        for (std::thread &helper : helpers)
            helper.join();
    }

private:
    void unfilterBand(int band)
    {
        const int from = int(qint64(m_width) * band / m_bands);
        const int to = int(qint64(m_width) * (band + 1) / m_bands);
        std::atomic<int> *leftDone = band > 0 ? &m_linesDone[size_t(band - 1)] : nullptr;
        std::atomic<int> &done = m_linesDone[size_t(band)];
        const quint32 *above = nullptr;
        for (int y = 0; y < m_height; ++y) {
            if (leftDone)
                waitFor(*leftDone, y + 1);
            const uchar *line = m_raw + m_lineBytes * y;
            auto *out = reinterpret_cast<quint32 *>(m_bits + m_bytesPerLine * y);
            if (m_channels == 3)
                unfilterLine<3>(line[0], line + 1, out, above, from, to);
            else
                unfilterLine<4>(line[0], line + 1, out, above, from, to);
            above = out;
            done.store(y + 1, std::memory_order_release);
            done.notify_one();
        }
    }

    // A band to the left is usually just ahead: a short spin, then a sleep until it moves.
    static void waitFor(std::atomic<int> &linesDone, int lines)
    {
        for (int spin = 0; spin < 256; ++spin) {
            if (linesDone.load(std::memory_order_acquire) >= lines)
                return;
        }
        for (int seen = linesDone.load(std::memory_order_acquire); seen < lines;
             seen = linesDone.load(std::memory_order_acquire))
            linesDone.wait(seen, std::memory_order_acquire);
    }

    const uchar *m_raw;
    int m_channels;
    qint64 m_lineBytes;
    int m_width;
    int m_height;
    uchar *m_bits;
    qsizetype m_bytesPerLine;
    int m_bands;
    std::vector<std::atomic<int>> m_linesDone;
};

// --- The walk over the chunks ---------------------------------------------------------------

struct PngHeader
{
    int width = 0;
    int height = 0;
    uchar depth = 0;
    uchar colourType = 0;
    bool interlaced = false;
};

struct ChunkWalk
{
    // The signature, then a header of the right length first.
    bool png = false;
    PngHeader header;
    // The first run of picture data chunks, the stream libpng inflates.
    QByteArray stream;
    // Within this decoder's own reach: an 8-bit RGB or RGBA picture without interlacing or key
    // colour, every chunk whole and known as libpng would take it, its data in one run, an end.
    bool ownReach = false;
};

ChunkWalk walkChunks(const QByteArray &file)
{
    static constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
    const auto *bytes = reinterpret_cast<const uchar *>(file.constData());
    const qsizetype size = file.size();
    ChunkWalk walk;
    // The header first, always.
    if (size < 8 + 12 + 13 || std::memcmp(bytes, Signature, 8) != 0
        || qFromBigEndian<quint32>(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return walk;
    const uchar *header = bytes + 16;
    const quint32 width = qFromBigEndian<quint32>(header),
                  height = qFromBigEndian<quint32>(header + 4);
    // The one compression and filter method; not interlaced, or by Adam7.
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide || header[10] != 0
        || header[11] != 0 || header[12] > 1)
        return walk;
    walk.png = true;
    walk.header = {int(width), int(height), header[8], header[9], header[12] == 1};
    // Depth 8; colour type 2 (RGB) or 6 (RGBA); not interlaced.
    bool ownReach = header[8] == 8 && (header[9] == 2 || header[9] == 6) && header[12] == 0;
    bool ended = false, inStream = false, afterStream = false;
    for (qsizetype at = 8; at + 8 <= size && !ended;) {
        const quint32 length = qFromBigEndian<quint32>(bytes + at);
        const QByteArrayView type(bytes + at + 4, 4);
        const uchar *data = bytes + at + 8;
        const bool whole
            = at + 12 <= size && length <= 0x7FFFFFFFu && length <= quint64(size - at - 12);
        if (type == "IDAT" && !afterStream) {
            inStream = true;
            walk.stream.append(reinterpret_cast<const char *>(data),
                               qMin(qsizetype(length), size - at - 8));
        } else if (inStream) {
            afterStream = true;
        }
        if (!whole)
            break;
        // Whatever libpng refuses or passes over is Qt's to judge: a broken checksum, a name not
        // of four letters, a chunk needed to read the picture that this decoder does not know,
        // a second header, picture data broken by another chunk, a key colour.
        if (libdeflate_crc32(0, bytes + at + 4, size_t(length) + 4)
            != qFromBigEndian<quint32>(data + length))
            ownReach = false;
        for (const char letter : type) {
            if ((letter | 0x20) < 'a' || (letter | 0x20) > 'z')
                ownReach = false;
        }
        const bool critical = (type[0] & 0x20) == 0;
        if ((critical && type != "IHDR" && type != "IDAT" && type != "IEND")
            || (type == "IHDR" && at != 8) || (type == "IDAT" && afterStream) || type == "tRNS")
            ownReach = false;
        ended = type == "IEND";
        at += 12 + qsizetype(length);
    }
    walk.ownReach = ownReach && ended && inStream;
    return walk;
}

// The channels of a pixel, 0 for a depth its colour type does not have.
int channelsOf(const PngHeader &header)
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

// The bytes of the picture's filtered lines: a filter byte and the pixels' bits for each line,
// of each of the seven passes of an interlaced picture that has pixels; 0 for no valid header.
qint64 lineBytes(const PngHeader &header)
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

// --- The inflate ----------------------------------------------------------------------------

enum class Inflated {
    // Exactly the picture's lines.
    Whole,
    // More than the picture's lines: no picture, however a reader might take it.
    TooLong,
    // Anything else (a stream cut short or broken): for Qt to judge.
    Otherwise,
};

// The stream into out, which holds exactly the picture's lines; never more work than those
// lines and the stream's own bytes.
Inflated inflateLines(const QByteArray &stream, uchar *out, qint64 bytes)
{
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        return Inflated::Otherwise;
    size_t made = 0;
    switch (libdeflate_zlib_decompress(inflater.get(), stream.constData(), size_t(stream.size()),
                                       out, size_t(bytes), &made)) {
    case LIBDEFLATE_SUCCESS:
        return qint64(made) == bytes ? Inflated::Whole : Inflated::Otherwise;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return Inflated::TooLong;
    default:
        return Inflated::Otherwise;
    }
}

// --- The filters, or Qt's reader ------------------------------------------------------------

// The picture from its inflated lines, as RGB32 or ARGB32; null for an unknown filter.
QImage unfilterPicture(const PngHeader &header, const uchar *raw)
{
    const int channels = header.colourType == 2 ? 3 : 4;
    const qint64 bytes = qint64(header.width) * channels + 1;
    for (int y = 0; y < header.height; ++y) {
        if (raw[size_t(bytes * y)] > FilterPaeth)
            return {};
    }
    QImage picture(header.width, header.height,
                   channels == 3 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (picture.isNull())
        return {};
    Unfiltering(raw, channels, picture).run();
    return picture;
}

QImage readByQt(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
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
    const ChunkWalk walk = walkChunks(file);
    if (!walk.png)
        return {};
    const PngHeader &header = walk.header;
    const qint64 bytes = lineBytes(header);
    // The lines then take at most twice the picture's bytes (16-bit RGBA), and a filter byte
    // or two for each row.
    if (!bytes || qint64(header.width) * header.height * 4 > largestPicture())
        return {};
    {
        // Three bytes more: the filters read a pixel's bytes four at a time.
        const std::unique_ptr<uchar[]> raw(new (std::nothrow) uchar[size_t(bytes + 3)]);
        if (!raw)
            return {};
        std::memset(raw.get() + bytes, 0, 3);
        const Inflated inflated = inflateLines(walk.stream, raw.get(), bytes);
        if (inflated == Inflated::TooLong)
            return {};
        if (walk.ownReach && inflated == Inflated::Whole) {
            if (QImage picture = unfilterPicture(header, raw.get()); !picture.isNull())
                return picture;
        }
    }
    return readByQt(file);
}

} // namespace PngDecoder

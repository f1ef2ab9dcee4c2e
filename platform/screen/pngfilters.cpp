#include "platform/screen/pngfilters_p.h"

#include <QThread>

#include <atomic>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
#include <emmintrin.h>
#define DAPPLEWICK_PNG_SSE2 1
#endif

namespace {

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

} // namespace

namespace PngFilters {

QImage unfilter(const uchar *lines, QSize size, int channels)
{
    const qint64 bytes = qint64(size.width()) * channels + 1;
    for (int y = 0; y < size.height(); ++y) {
        if (lines[size_t(bytes * y)] > FilterPaeth)
            return {};
    }
    QImage picture(size, channels == 3 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (picture.isNull())
        return {};
    Unfiltering(lines, channels, picture).run();
    return picture;
}

} // namespace PngFilters

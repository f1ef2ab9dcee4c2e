#include "platform/portalscreenshot_p.h"

#include "platform/desktopwait_p.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QImageReader>
#include <QObject>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>
#include <QVariantMap>
#include <QtEndian>

#include <libdeflate.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Response codes of a portal request: 0 success, 1 cancelled by the user, 2 other failure.
constexpr uint ResponseSuccess = 0;
constexpr uint ResponseCancelled = 1;
// At most this many requests a cancelled pick left unanswered are listened to; older ones
// are given up.
constexpr int MaxOutstandingRequests = 8;

QImage readAnswer(const QUrl &url, const struct timespec &since);

// One Screenshot request, listened to from before it is sent until the portal answers it:
// by the pick that made it, or, once that pick has been cancelled, by whichever pick waits
// then (GNOME 43 keeps its question on the screen after the request is closed, and answers
// the closed request when the user does), or by none: then its file, the portal's fresh
// shot, is removed. Every request still unanswered is in requests(), oldest first.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    PortalRequest(const QDBusConnection &bus, const struct timespec &requestedAt)
        : requestedAt(requestedAt)
        , m_bus(bus)
    {
        requests().push_back(this);
    }
    ~PortalRequest() override
    {
        listen({});
        requests().removeOne(this);
    }

    static QList<PortalRequest *> &requests()
    {
        static QList<PortalRequest *> all;
        return all;
    }

    // Listens at path instead of where it listened before (none: nowhere).
    bool listen(const QString &path)
    {
        if (!m_path.isEmpty())
            m_bus.disconnect(PortalService, m_path, RequestInterface, QStringLiteral("Response"),
                             this, SLOT(onResponse(uint, QVariantMap)));
        m_path = path;
        return path.isEmpty()
            || m_bus.connect(PortalService, path, RequestInterface, QStringLiteral("Response"),
                             this, SLOT(onResponse(uint, QVariantMap)));
    }
    const QString &path() const { return m_path; }

    // The pick now waiting, told of an answer through its finish(); none between picks.
    static DesktopWait *&waitingPick()
    {
        static DesktopWait *pick = nullptr;
        return pick;
    }
    // The request whose answer ended the waiting pick.
    static PortalRequest *&answerForPick()
    {
        static PortalRequest *answer = nullptr;
        return answer;
    }

    const struct timespec requestedAt;
    // This program has closed it: the portal may still answer (GNOME 43 does).
    bool closed = false;
    uint response = 2;
    QVariantMap results;

public Q_SLOTS:
    void onResponse(uint code, const QVariantMap &values)
    {
        listen({});
        response = code;
        results = values;
        // A request closed here and then answered "cancelled" is the portal's echo of the
        // close: no answer to any pick.
        if (DesktopWait *pick = waitingPick();
            pick && !answerForPick() && !(closed && code == ResponseCancelled)) {
            answerForPick() = this;
            pick->finish();
            return;
        }
        discard();
    }

    // An answer no pick takes: the portal's fresh shot it names goes, and so does this.
    void discard()
    {
        if (response == ResponseSuccess)
            readAnswer(QUrl(results.value(QStringLiteral("uri")).toString()), requestedAt);
        deleteLater();
    }

private:
    QDBusConnection m_bus;
    QString m_path;
};

// The request's object path as the portal will make it, so that its Response can be
// subscribed to before the call: no answer can slip past between the call and the
// subscription.
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Asks the portal to drop a request this program no longer waits for.
void closeRequest(QDBusConnection &bus, const QString &path)
{
    bus.send(QDBusMessage::createMethodCall(PortalService, path, RequestInterface,
                                            QStringLiteral("Close")));
}

// A call the bus or the portal refused: is it that there is no screenshot portal at all?
DesktopShot::Failure callFailure(const QDBusMessage &reply)
{
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || error == QLatin1String("org.freedesktop.DBus.Error.Spawn.ChildExited")
        || error == QLatin1String("org.freedesktop.DBus.Error.Spawn.ExecFailed"))
        return DesktopShot::Failure::Unsupported;
    return DesktopShot::Failure::NoAnswer;
}

// When a request was sent, on the clock the kernel stamps files with (its coarse one, so that
// a file made just after cannot carry an earlier time).
struct timespec now()
{
    struct timespec time = {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &time);
    return time;
}

bool notBefore(const struct timespec &time, const struct timespec &since)
{
    return time.tv_sec > since.tv_sec
        || (time.tv_sec == since.tv_sec && time.tv_nsec >= since.tv_nsec);
}

// The portal leaves its file to us; a desktop that keeps a copy of every shot in the user's
// pictures folder would otherwise fill it with one per pick. But the answer names any path it
// likes, so only a file that can be nothing but the portal's fresh shot goes: still the very
// file that was read, a regular one with no other name, the user's, and changed no earlier
// than the request. A photo, a document or a settings file of the user's stays.
void removeIfFresh(const QByteArray &native, const struct stat &read, const struct timespec &since)
{
    struct stat current = {};
    if (::lstat(native.constData(), &current) != 0 || current.st_dev != read.st_dev
        || current.st_ino != read.st_ino || !S_ISREG(current.st_mode) || current.st_nlink != 1
        || current.st_uid != ::geteuid() || !notBefore(current.st_ctim, since)
        || !notBefore(current.st_mtim, since))
        return;
    ::unlink(native.constData());
}

// --- The portal's PNG, decoded quickly ------------------------------------------------------
// The portals hand over an 8-bit RGB or RGBA PNG of the whole screen. Decoded by Qt (zlib's
// inflate, then libpng's filters, then a conversion) it takes most of the pick's time after
// the answer; libdeflate inflates the whole stream at once several times faster, and the
// filters are undone straight into the picture's own format. Anything else a PNG may be
// (another depth or colour type, a palette, transparency by a key colour, interlacing) is
// left to Qt, and so is a file this decoder cannot make sense of, so that Qt says the last word.

// The largest picture decoded here, as for KWin's raw pixels: eight outputs of 8K; and no
// larger than Qt itself would read.
constexpr qint64 MaxPictureBytes = qint64(1) << 31;

qint64 largestPicture()
{
    const qint64 qtLimit = qint64(QImageReader::allocationLimit()) << 20;
    return qtLimit > 0 ? qMin(qtLimit, MaxPictureBytes) : MaxPictureBytes;
}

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

// An 8-bit RGB or RGBA PNG without interlacing, palette or key colour as RGB32 or ARGB32;
// null for anything else or anything amiss.
QImage decodeQuickly(const QByteArray &file)
{
    static constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
    const auto *bytes = reinterpret_cast<const uchar *>(file.constData());
    const qsizetype size = file.size();
    if (size < 8 || std::memcmp(bytes, Signature, 8) != 0)
        return {};
    int width = 0, height = 0, channels = 0;
    QByteArray stream;
    bool ended = false, inStream = false, afterStream = false;
    for (qsizetype at = 8; at + 12 <= size && !ended;) {
        const quint32 length = qFromBigEndian<quint32>(bytes + at);
        if (length > 0x7FFFFFFFu || length > quint64(size - at - 12))
            return {};
        const QByteArrayView type(bytes + at + 4, 4);
        const uchar *data = bytes + at + 8;
        // Whatever libpng refuses is Qt's to refuse: a broken checksum, a name not of four
        // letters, a chunk needed to read the picture that this decoder does not know.
        if (libdeflate_crc32(0, bytes + at + 4, size_t(length) + 4)
            != qFromBigEndian<quint32>(data + length))
            return {};
        for (const char letter : type) {
            if ((letter | 0x20) < 'a' || (letter | 0x20) > 'z')
                return {};
        }
        const bool critical = (type[0] & 0x20) == 0;
        if (critical && type != "IHDR" && type != "IDAT" && type != "IEND")
            return {};
        // One header, first; the picture's data in chunks one after another.
        if ((at == 8) != (type == "IHDR") || (type == "IDAT" && afterStream))
            return {};
        if (type == "IDAT")
            inStream = true;
        else if (inStream)
            afterStream = true;
        if (at == 8) {
            // The header first, always.
            if (type != "IHDR" || length != 13)
                return {};
            const quint32 w = qFromBigEndian<quint32>(data), h = qFromBigEndian<quint32>(data + 4);
            // Depth 8; colour type 2 (RGB) or 6 (RGBA); the only compression and filter method;
            // not interlaced.
            channels = data[9] == 2 ? 3 : data[9] == 6 ? 4 : 0;
            if (data[8] != 8 || !channels || data[10] != 0 || data[11] != 0 || data[12] != 0
                || w == 0 || h == 0 || w > 0x7FFF || h > 0x7FFF)
                return {};
            width = int(w);
            height = int(h);
        } else if (type == "IDAT") {
            stream.append(reinterpret_cast<const char *>(data), length);
        } else if (type == "IEND") {
            ended = true;
        } else if (type == "tRNS") {
            return {};
        }
        at += 12 + qsizetype(length);
    }
    const qint64 lineBytes = qint64(width) * channels + 1;
    if (!ended || stream.isEmpty() || qint64(width) * height * 4 > largestPicture())
        return {};
    // Three bytes more: the filters read a pixel's bytes four at a time.
    const qint64 rawBytes = lineBytes * height;
    const std::unique_ptr<uchar[]> raw(new (std::nothrow) uchar[size_t(rawBytes + 3)]);
    if (!raw)
        return {};
    std::memset(raw.get() + rawBytes, 0, 3);
    {
        const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)>
            inflater(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        size_t made = 0;
        if (!inflater
            || libdeflate_zlib_decompress(inflater.get(), stream.constData(), size_t(stream.size()),
                                          raw.get(), size_t(rawBytes), &made)
                != LIBDEFLATE_SUCCESS
            || qint64(made) != rawBytes)
            return {};
    }
    for (int y = 0; y < height; ++y) {
        if (raw[size_t(lineBytes * y)] > FilterPaeth)
            return {};
    }
    QImage picture(width, height, channels == 3 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (picture.isNull())
        return {};
    Unfiltering(raw.get(), channels, picture).run();
    return picture;
}

// The picture in the file the answer names. Only a regular file is read, opened so that the
// open itself cannot wait (a FIFO would wait for a writer for ever) and never through a link;
// a device, a FIFO, a link or a folder gives no picture.
QImage readAnswer(const QUrl &url, const struct timespec &since)
{
    if (!url.isLocalFile())
        return {};
    const QByteArray native = QFile::encodeName(url.toLocalFile());
    const int fd
        = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat status = {};
    QFile file;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // Read whole; a file larger than the largest picture uncompressed holds none of ours.
    if (status.st_size > largestPicture())
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    QImage image = Portal::decodePicture(bytes);
    if (image.isNull())
        return image;
    removeIfFresh(native, status, since);
    if (image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
    return image;
}

} // namespace

namespace Portal {

DesktopShot screenshot(int callTimeoutMs)
{
    using Failure = DesktopShot::Failure;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {{}, Failure::Unsupported};
    static uint serial = 0;
    const QString token = QStringLiteral("dapplewick%1").arg(++serial);
    // Owned by requests() until it is answered, whatever becomes of this pick.
    auto *request = new PortalRequest(bus, now());
    while (PortalRequest::requests().size() > MaxOutstandingRequests)
        delete PortalRequest::requests().constFirst();
    if (!request->listen(requestPath(bus, token))) {
        delete request;
        return {{}, Failure::NoAnswer};
    }

    // From here on an answer to this request, or to one an earlier pick cancelled, ends the
    // wait: after Escape GNOME's question stays on the screen, and the user's answer to it
    // comes to the request that put it there, while a newer one waits behind it.
    DesktopWait wait;
    PortalRequest::waitingPick() = &wait;
    PortalRequest::answerForPick() = nullptr;
    const auto pickEnded = qScopeGuard([] {
        PortalRequest::waitingPick() = nullptr;
        PortalRequest::answerForPick() = nullptr;
    });

    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
        QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap {{QStringLiteral("handle_token"), token},
                         {QStringLiteral("interactive"), false}};
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        delete request;
        return {{}, callFailure(reply)};
    }
    // Portals older than the handle_token convention make a path of their own.
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != request->path() && !request->listen(handle)) {
        closeRequest(bus, handle);
        delete request;
        return {{}, Failure::NoAnswer};
    }
    const DesktopWait::End end = wait.run();
    PortalRequest *answer = PortalRequest::answerForPick();
    if (answer != request) {
        // Cancelled here, every event loop told to end (the program quits), or answered by an
        // earlier request: this one is dropped, though the portal may still answer it.
        request->closed = true;
        closeRequest(bus, request->path());
    }
    if (end != DesktopWait::End::Finished || !answer) {
        if (answer)
            answer->discard();
        return {{}, Failure::Cancelled};
    }
    const std::unique_ptr<PortalRequest> answered(answer);
    if (answered->response == ResponseCancelled)
        return {{}, Failure::Undelivered};
    if (answered->response != ResponseSuccess)
        return {{}, Failure::Refused};
    QImage picture = readAnswer(QUrl(answered->results.value(QStringLiteral("uri")).toString()),
                                answered->requestedAt);
    return {picture, picture.isNull() ? Failure::Unreadable : Failure::None};
}

QImage decodePicture(const QByteArray &file)
{
    QImage picture = decodeQuickly(file);
    if (!picture.isNull())
        return picture;
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

} // namespace Portal

#include "portalscreenshot.moc"

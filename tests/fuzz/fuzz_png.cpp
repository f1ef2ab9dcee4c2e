// Feeds arbitrary bytes to the portal's picture reader and checks it against Qt's own PNG
// reader: the same picture (size, format, every pixel) where Qt reads one, none where Qt
// refuses the file. Besides "no crash, no hang". The one difference allowed: no picture where
// Qt reads one whose compressed stream goes on after its lines (libpng says so, of the IDAT
// chunks) or one more than 32767 pixels across or down, both beyond a screen.
//
// An input starting with the PNG signature is a file: read as it is, and again with every
// chunk's checksum put right, so that mutations reach past the checksums. Any other input
// describes a picture whose filtered lines it holds; the target compresses them into a valid
// stream, so that mutations reach the line filters rather than stop at the inflater.
#include "platform/screen/pngdecoder_p.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

constexpr char Signature[] = "\x89PNG\r\n\x1a\n";

#define check(condition)                                                                           \
    ((condition) ? void()                                                                          \
                 : (std::fprintf(stdout, "check failed: %s\n", #condition), std::fflush(stdout),   \
                    std::abort()))

quint32 crc32(const char *bytes, qsizetype size)
{
    static const auto table = [] {
        std::array<quint32, 256> entries {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(bytes[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    out += QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(out.constData() + 4, out.size() - 4), crc.data());
    return out + crc;
}

// Whether a chunk before the end claims far more bytes than the file has left. libpng asks for
// the whole length (up to 2 GiB) before it finds the file short; the decoder refuses such a
// file at once, so leaving it out loses little and keeps the runs within the memory limit. A
// file merely cut short stays in.
bool overlong(const QByteArray &file)
{
    for (qsizetype at = 8; at + 8 <= file.size();) {
        const quint64 length = qFromBigEndian<quint32>(file.constData() + at);
        if (length > quint64(file.size() - at) + 0xFFFF)
            return true;
        if (QByteArrayView(file).sliced(at + 4, 4) == "IEND")
            return false;
        at += 12 + qsizetype(length);
    }
    return false;
}

// Every whole chunk's checksum as it should be; a cut last chunk stays as it is.
QByteArray withChecksums(QByteArray file)
{
    for (qsizetype at = 8; at + 12 <= file.size();) {
        const quint64 length = qFromBigEndian<quint32>(file.constData() + at);
        if (length > quint64(file.size() - at - 12))
            break;
        qToBigEndian(crc32(file.constData() + at + 4, qsizetype(length) + 4),
                     file.data() + at + 8 + length);
        at += 12 + qsizetype(length);
    }
    return file;
}

// Whether libpng complained of the picture's data since this was last cleared.
bool idatComplaint = false;

QImage readByQt(const QByteArray &file)
{
    idatComplaint = false;
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

void compare(const QByteArray &file)
{
    const QImage ours = PngDecoder::decode(file);
    const QImage qt = readByQt(file);
    if (qt.isNull()) {
        // A file Qt refuses gives no picture.
        check(ours.isNull());
        return;
    }
    if (ours.isNull() && (idatComplaint || qt.width() > 0x7FFF || qt.height() > 0x7FFF))
        return;
    check(!ours.isNull());
    check(ours.size() == qt.size());
    check(ours.format() == qt.format());
    check(ours == qt);
}

// A picture from a description: width, height, colour type, how it is stored, then its lines,
// each a filter byte and the pixels' bytes.
QByteArray described(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return {};
    const int width = 1 + data[0] % 48, height = 1 + data[1] % 48;
    // Mostly 8-bit RGB and RGBA, what the portals write; now and then what Qt alone reads.
    static constexpr struct
    {
        uchar type, depth, channels;
    } Kinds[] = {{2, 8, 3}, {6, 8, 4}, {2, 8, 3}, {6, 8, 4}, {2, 16, 6}, {0, 8, 1}, {4, 8, 2}};
    const auto kind = Kinds[data[2] % std::size(Kinds)];
    const uchar how = data[3];
    const bool interlaced = (how & 0x80) != 0, asGiven = (how & 0x40) != 0;
    const int pieces = 1 + (how & 7);

    const qsizetype lineBytes = 1 + qsizetype(width) * kind.channels * kind.depth / 8;
    QByteArray lines(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    if (!asGiven) {
        // Exactly the lines the header promises, each with a known filter.
        lines = lines.leftJustified(lineBytes * height, '\0', true);
        if (!interlaced) {
            for (qsizetype y = 0; y < height; ++y)
                lines[y * lineBytes] = char(quint8(lines[y * lineBytes]) % 5);
        }
    }

    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = char(kind.depth);
    header[9] = char(kind.type);
    header[12] = interlaced ? 1 : 0;
    // qCompress gives the stream after four bytes of length.
    const QByteArray stream = qCompress(lines, (how >> 3) & 7 ? 9 : 0).mid(4);
    QByteArray file = QByteArray(Signature, 8) + chunk("IHDR", header);
    const qsizetype piece = (stream.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        file += chunk("IDAT", stream.mid(at, piece));
    return file + chunk("IEND", {});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // libpng's complaints about each broken file, through Qt's messages, would bury the report;
    // those of the picture's data are noted.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (message.contains(QLatin1String("libpng warning: IDAT")))
            idatComplaint = true;
    });
    // Qt's limit is the decoder's too: a low one (1 MiB, a picture of 512 x 512) keeps the runs
    // small and puts the limit within reach of a header's mutations.
    QImageReader::setAllocationLimit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.startsWith(QByteArray(Signature, 8))) {
        if (overlong(input))
            return 0;
        compare(input);
        const QByteArray mended = withChecksums(input);
        if (mended != input)
            compare(mended);
    } else {
        const QByteArray file = described(data, size);
        if (!file.isEmpty())
            compare(file);
    }
    return 0;
}

#include "platform/screen/pngdecoder_p.h"

#include "platform/screen/pngchunks_p.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

namespace {

// --- PNG files made here, each line with the filter asked for ---

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

int paethPredictor(int left, int up, int upperLeft)
{
    const int p = left + up - upperLeft;
    const int toLeft = qAbs(p - left), toUp = qAbs(p - up), toCorner = qAbs(p - upperLeft);
    if (toLeft <= toUp && toLeft <= toCorner)
        return left;
    return toUp <= toCorner ? up : upperLeft;
}

// Pixels of no pattern, so that every filter has work; alpha varies too.
QImage noise(const QSize &size, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate();
    }
    return image;
}

struct PngLayout
{
    int channels = 3;
    // The filter of each line, round and round; 5 is no filter at all.
    QList<int> filters {0, 1, 2, 3, 4};
    bool keyColour = false;
    // Bytes the stream holds after the picture's lines.
    qsizetype beyondLines = 0;
};

QByteArray pngFile(const QImage &picture, const PngLayout &layout)
{
    const int width = picture.width(), channels = layout.channels;
    QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(picture.height()));
    header += char(8);
    header += char(channels == 3 ? 2 : 6);
    header += QByteArray(3, '\0');
    QByteArray lines;
    QByteArray above(width * channels, '\0');
    for (int y = 0; y < picture.height(); ++y) {
        QByteArray line;
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = picture.pixel(x, y);
            line += char(qRed(rgb));
            line += char(qGreen(rgb));
            line += char(qBlue(rgb));
            if (channels == 4)
                line += char(qAlpha(rgb));
        }
        const int filter = layout.filters.at(y % layout.filters.size());
        lines += char(filter);
        for (int i = 0; i < line.size(); ++i) {
            const int left = i >= channels ? quint8(line.at(i - channels)) : 0;
            const int up = quint8(above.at(i));
            const int upperLeft = i >= channels ? quint8(above.at(i - channels)) : 0;
            const int predicted = filter == 1 ? left
                : filter == 2                 ? up
                : filter == 3                 ? (left + up) / 2
                : filter == 4                 ? paethPredictor(left, up, upperLeft)
                                              : 0;
            lines += char(quint8(line.at(i)) - predicted);
        }
        above = line;
    }
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    file += chunk("IHDR", header);
    if (layout.keyColour)
        file += chunk("tRNS", QByteArray(6, '\0'));
    // qCompress gives a zlib stream after four bytes of length.
    const QByteArray stream = qCompress(lines + QByteArray(layout.beyondLines, '\0')).mid(4);
    // In two chunks, as the portals' files come.
    const qsizetype half = stream.size() / 2;
    file += chunk("IDAT", stream.left(half)) + chunk("IDAT", stream.mid(half));
    file += chunk("IEND", {});
    return file;
}

// An interlaced 8-bit grey PNG of noise: for each of the seven passes, a line for each row of
// the picture that holds pixels of the pass, of those pixels; beyondLines bytes more after them.
QByteArray interlacedGrey(const QSize &size, qsizetype beyondLines = 0)
{
    // Each pass's first column and row, and its steps across and down.
    static constexpr int Passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QRandomGenerator random(11);
    QByteArray lines;
    for (const auto &pass : Passes) {
        for (int y = pass[1]; y < size.height(); y += pass[3]) {
            QByteArray line(1, '\0');
            for (int x = pass[0]; x < size.width(); x += pass[2])
                line += char(random.bounded(256));
            if (line.size() > 1)
                lines += line;
        }
    }
    QByteArray header = bigEndian(quint32(size.width())) + bigEndian(quint32(size.height()));
    header += QByteArray("\x08\x00\x00\x00\x01", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header)
        + chunk("IDAT", qCompress(lines + QByteArray(beyondLines, '\0')).mid(4))
        + chunk("IEND", {});
}

QByteArray writtenByQt(const QImage &picture, int quality = -1, const char *format = "png")
{
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(picture);
    return file;
}

QImage readByQt(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

} // namespace

// The screenshot portals' picture file as the pick reads it: pixel for pixel what Qt reads.
class TestPngDecoder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodePicture_data();
    void decodePicture();
    void beyondAScreen_data();
    void beyondAScreen();
    void ownReach_data();
    void ownReach();
};

void TestPngDecoder::decodePicture_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("picture");
    const QImage pixels = noise(QSize(37, 23), 18);
    const QByteArray rgb = pngFile(pixels, {});
    QTest::newRow("RGB, every filter") << rgb << true;
    QTest::newRow("RGBA, every filter") << pngFile(pixels, {4}) << true;
    QTest::newRow("RGB, Paeth from the first line") << pngFile(pixels, {3, {4}}) << true;
    QTest::newRow("RGBA, average from the first line") << pngFile(pixels, {4, {3, 4}}) << true;
    QTest::newRow("RGB, one pixel wide") << pngFile(noise(QSize(1, 9), 1), {}) << true;
    // Large enough to be made in bands of columns, side by side.
    const QImage screenful = noise(QSize(1030, 512), 7);
    QTest::newRow("RGB, every filter, in bands") << pngFile(screenful, {}) << true;
    QTest::newRow("RGBA, Paeth, in bands") << pngFile(screenful, {4, {4}}) << true;
    QTest::newRow("written by Qt, RGB")
        << writtenByQt(pixels.convertToFormat(QImage::Format_RGB32)) << true;
    QTest::newRow("written by Qt, RGBA, stored") << writtenByQt(pixels, 100) << true;
    QTest::newRow("written by Qt, RGBA, packed") << writtenByQt(pixels, 0) << true;
    // What Qt alone reads.
    QTest::newRow("palette") << writtenByQt(pixels.convertToFormat(QImage::Format_Indexed8))
                             << true;
    QTest::newRow("grey") << writtenByQt(pixels.convertToFormat(QImage::Format_Grayscale8)) << true;
    QTest::newRow("RGB with a key colour") << pngFile(pixels, {3, {1}, true}) << true;
    // Interlaced, some passes empty in the smaller ones.
    QTest::newRow("interlaced, a pixel") << interlacedGrey(QSize(1, 1)) << true;
    QTest::newRow("interlaced, 3 x 2") << interlacedGrey(QSize(3, 2)) << true;
    QTest::newRow("interlaced, 37 x 23") << interlacedGrey(QSize(37, 23)) << true;
    // No picture.
    QTest::newRow("cut short") << rgb.left(rgb.size() / 2) << false;
    QTest::newRow("an unknown filter") << pngFile(pixels, {3, {0, 5}}) << false;
    // The header of another size, its checksum put right.
    const auto resized = [&rgb](quint32 width, quint32 height) {
        QByteArray file = rgb;
        qToBigEndian(width, file.data() + 16);
        qToBigEndian(height, file.data() + 20);
        qToBigEndian(crc32(file.mid(12, 17)), file.data() + 29);
        return file;
    };
    QTest::newRow("fewer lines than the header says") << resized(37, 24) << false;
    QTest::newRow("larger than Qt would read") << resized(32000, 32000) << false;
    // What libpng refuses in a file otherwise whole.
    QByteArray broken = rgb;
    broken[broken.size() - 13] = char(broken.at(broken.size() - 13) ^ 1);
    QTest::newRow("a broken checksum") << broken << false;
    const qsizetype afterHeader = 33, beforeEnd = rgb.size() - 12;
    QTest::newRow("an unknown chunk needed to read it")
        << QByteArray(rgb).insert(afterHeader, chunk("ZZZZ", "z")) << false;
    QTest::newRow("a second header")
        << QByteArray(rgb).insert(beforeEnd, chunk("IHDR", rgb.mid(16, 13))) << false;
    QTest::newRow("a name not of letters")
        << QByteArray(rgb).insert(afterHeader, chunk("t3Xt", "z")) << false;
    const qsizetype betweenData = afterHeader + 12 + qFromBigEndian<quint32>(rgb.constData() + 33);
    QTest::newRow("data broken by another chunk")
        << QByteArray(rgb).insert(betweenData, chunk("tEXt", "a\0b")) << false;
    // What libpng passes over.
    QTest::newRow("more data after another chunk")
        << QByteArray(rgb).insert(beforeEnd, chunk("tEXt", "a\0b") + chunk("IDAT", "\0")) << true;
    QTest::newRow("an end with data") << rgb.left(beforeEnd) + chunk("IEND", "z") << true;
    QTest::newRow("a text chunk") << QByteArray(rgb).insert(afterHeader, chunk("tEXt", "a\0b"))
                                  << true;
    QTest::newRow("bytes after the end") << rgb + "trailing" << true;
    QTest::newRow("not a picture") << QByteArray("\x89PNG\r\n\x1a\n plain text") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPngDecoder::decodePicture()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, picture);
    const QImage expected = readByQt(file);
    QCOMPARE(!expected.isNull(), picture);
    // Pixel for pixel, and in the same format, what Qt makes of the file.
    QCOMPARE(PngDecoder::decode(file), expected);
}

// What Qt reads but costs more than a screen's worth, whatever reader it falls to: no picture.
void TestPngDecoder::beyondAScreen_data()
{
    QTest::addColumn<QByteArray>("file");
    const QImage pixels = noise(QSize(37, 23), 18);
    // libpng inflates all that follows the lines before it gives the picture: a second a GiB.
    QTest::newRow("a stream longer than its lines")
        << pngFile(pixels, {3, {0, 1, 2, 3, 4}, false, 1 << 20});
    QTest::newRow("a stream longer than its lines, for Qt's reader")
        << pngFile(pixels, {3, {1}, true, 1 << 20});
    QTest::newRow("a stream longer than its lines, interlaced") << interlacedGrey(QSize(5, 3), 1);
    QTest::newRow("a pixel, and a stream of 64 MiB")
        << pngFile(noise(QSize(1, 1), 3), {4, {0}, false, 64 << 20});
    QTest::newRow("wider than any screen")
        << writtenByQt(noise(QSize(40000, 1), 9).convertToFormat(QImage::Format_Grayscale8));
    QTest::newRow("no PNG") << writtenByQt(pixels, -1, "bmp");
}

void TestPngDecoder::beyondAScreen()
{
    QFETCH(QByteArray, file);
    QVERIFY(!readByQt(file).isNull());
    QVERIFY(PngDecoder::decode(file).isNull());
}

// Which files the decoder reads itself: a fault here costs no picture, only the speed of the
// portals' own files, or hands libpng's judgement to this decoder.
void TestPngDecoder::ownReach_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("png");
    QTest::addColumn<bool>("own");
    const QImage pixels = noise(QSize(9, 5), 4);
    const QByteArray rgb = pngFile(pixels, {});
    const qsizetype afterHeader = 33, beforeEnd = rgb.size() - 12;
    QTest::newRow("RGB in two data chunks") << rgb << true << true;
    QTest::newRow("RGBA") << pngFile(pixels, {4}) << true << true;
    QTest::newRow("a text chunk") << QByteArray(rgb).insert(afterHeader, chunk("tEXt", "a\0b"))
                                  << true << true;
    QTest::newRow("bytes after the end") << rgb + "trailing" << true << true;
    QTest::newRow("palette") << writtenByQt(pixels.convertToFormat(QImage::Format_Indexed8)) << true
                             << false;
    QTest::newRow("a key colour") << pngFile(pixels, {3, {1}, true}) << true << false;
    QTest::newRow("interlaced") << interlacedGrey(QSize(3, 2)) << true << false;
    QByteArray broken = rgb;
    broken[broken.size() - 13] = char(broken.at(broken.size() - 13) ^ 1);
    QTest::newRow("a broken checksum") << broken << true << false;
    QTest::newRow("no end") << rgb.left(beforeEnd) << true << false;
    QTest::newRow("a second header")
        << QByteArray(rgb).insert(beforeEnd, chunk("IHDR", rgb.mid(16, 13))) << true << false;
    QByteArray wide = rgb;
    qToBigEndian(quint32(32768), wide.data() + 16);
    qToBigEndian(crc32(wide.mid(12, 17)), wide.data() + 29);
    QTest::newRow("32768 pixels across") << wide << false << false;
    QTest::newRow("no signature") << rgb.mid(1) << false << false;
}

void TestPngDecoder::ownReach()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, png);
    QFETCH(bool, own);
    const PngChunks::Walk walk = PngChunks::walk(file);
    QCOMPARE(walk.png, png);
    QCOMPARE(walk.ownReach, own);
}

QTEST_MAIN(TestPngDecoder)
#include "tst_pngdecoder.moc"

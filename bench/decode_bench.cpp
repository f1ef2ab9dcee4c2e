// Decode benchmark: the PNG a screenshot portal hands over, of a screen of 1920 x 1080 (a
// coordinate picture under a band of noise, as an RGB file like grim's and an RGBA one like
// KDE's and GNOME's, both written by Qt), read as the pick reads it (PngDecoder::decode)
// beside Qt's own reader in the same run: median and 95th percentile of each, and their ratio.
// Then a file no screenshot is: a one-pixel PNG whose stream holds 256 MiB of zeros, which the
// pick refuses and Qt's reader inflates to its end.
//
//   decode_bench [--runs N]

#include "platform/screen/pngdecoder_p.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QImage screenPicture(QImage::Format format)
{
    QImage image(1920, 1080, format);
    QRandomGenerator random(18);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = y >= 400 && y < 480 ? (random.generate() | 0xFF000000u)
                                          : qRgb(x & 0xFF, y & 0xFF, (x >> 8) | (y >> 8) << 4);
    }
    return image;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return file;
}

quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    out += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(QByteArrayView(out).sliced(4)), crc.data());
    return out + crc;
}

// One RGB pixel (a filter byte and three zeros), and the rest of the stream's zeros beyond it.
QByteArray hiddenStream(qsizetype streamBytes)
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(1), header.data());
    qToBigEndian(quint32(1), header.data() + 4);
    header[8] = 8;
    header[9] = 2;
    const QByteArray stream = qCompress(QByteArray(streamBytes, '\0'), 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", stream)
        + chunk("IEND", {});
}

// Milliseconds of each run of work, sorted; every run must give a picture, or none.
std::vector<double> timed(int runs, const std::function<QImage()> &work, bool picture = true)
{
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QImage made = work();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (made.isNull() == picture) {
            std::fprintf(stderr, picture ? "no picture\n" : "a picture\n");
            std::exit(1);
        }
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

double median(const std::vector<double> &v)
{
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double p95(const std::vector<double> &v)
{
    const size_t rank = size_t(0.95 * double(v.size()) + 0.999999);
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // libpng's complaint of each hidden stream would bury the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.info=false"));
    int runs = 25;
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--runs"))
        runs = std::max(1, args.at(2).toInt());
    for (const auto &[name, format] :
         {std::pair {"rgb", QImage::Format_RGB32}, std::pair {"rgba", QImage::Format_ARGB32}}) {
        const QByteArray file = pngOf(screenPicture(format));
        const auto ours = timed(runs, [&] { return PngDecoder::decode(file); });
        const auto qt = timed(runs, [&] {
            QBuffer buffer;
            buffer.setData(file);
            buffer.open(QIODevice::ReadOnly);
            return QImageReader(&buffer).read();
        });
        std::printf("%-4s (%lld bytes) pick's decode median %6.1f ms  p95 %6.1f ms\n", name,
                    static_cast<long long>(file.size()), median(ours), p95(ours));
        std::printf("%-4s Qt's reader          median %6.1f ms  p95 %6.1f ms\n", name, median(qt),
                    p95(qt));
        std::printf("%-4s ratio                median %6.2f x   p95 %6.2f x\n", name,
                    median(ours) / median(qt), p95(ours) / p95(qt));
    }
    const QByteArray hidden = hiddenStream(qsizetype(256) << 20);
    const auto refused = timed(
        runs, [&] { return PngDecoder::decode(hidden); }, false);
    const auto inflated = timed(std::min(runs, 5), [&] {
        QBuffer buffer;
        buffer.setData(hidden);
        buffer.open(QIODevice::ReadOnly);
        return QImageReader(&buffer).read();
    });
    std::printf(
        "hidden stream of 256 MiB (%lld bytes) pick's refusal median %8.3f ms  p95 %8.3f ms\n",
        static_cast<long long>(hidden.size()), median(refused), p95(refused));
    std::printf("hidden stream of 256 MiB Qt's reader median %8.1f ms  p95 %8.1f ms\n",
                median(inflated), p95(inflated));
    return 0;
}

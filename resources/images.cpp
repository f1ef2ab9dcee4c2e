#include "resources/images.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace Images {

namespace {

// The tip of the pipette in pointer101's own pixels.
constexpr int PipetteTip = 16;

int scaledLength(int length, qreal ratio)
{
    return std::max(1, static_cast<int>(std::lround(length * ratio)));
}

} // namespace

QImage scaledSharp(const QImage &picture, qreal ratio)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = scaledLength(source.width(), ratio);
    const int height = scaledLength(source.height(), ratio);
    QImage scaled(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(
            source.constScanLine(static_cast<int>(qint64(y) * source.height() / height)));
        auto *to = reinterpret_cast<QRgb *>(scaled.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = from[qint64(x) * source.width() / width];
    }
    return scaled;
}

int scaledSharpStart(int pixel, int size, int scaledSize)
{
    // The first new pixel x with x * size / scaledSize >= pixel.
    return static_cast<int>((qint64(pixel) * scaledSize + size - 1) / size);
}

QIcon application()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/dapplewick-16.xpm"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/dapplewick.xpm"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/dapplewick-48.xpm"), QSize(48, 48));
    for (const char *name : {":/dapplewick.xpm", ":/dapplewick-48.xpm"})
        icon.addPixmap(QPixmap::fromImage(scaledSharp(QImage(QLatin1String(name)), 2)));
    return icon;
}

QPixmap toolbarPicture(int index)
{
    QString name;
    switch (index) {
    case 1:
        name = QStringLiteral(":/toolbar_capture.xpm");
        break;
    case 2:
        name = QStringLiteral(":/toolbar_select.xpm");
        break;
    case 3:
        name = QStringLiteral(":/toolbar_copy.xpm");
        break;
    default:
        return QPixmap();
    }
    // The files keep the mask colour literally; only an exact match becomes transparent,
    // so near-greys in the drawings stay visible.
    QImage image = QImage(name).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == toolbarMaskColor)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return QPixmap::fromImage(image);
}

QIcon toolbarIcon(int index)
{
    const QPixmap picture = toolbarPicture(index);
    if (picture.isNull())
        return QIcon();
    QIcon icon;
    icon.addPixmap(picture);
    const QImage image = picture.toImage();
    for (const qreal scale : Scales) {
        if (scale != 1.0)
            icon.addPixmap(QPixmap::fromImage(scaledSharp(image, scale)));
    }
    return icon;
}

QPixmap pointer101()
{
    return QPixmap(QStringLiteral(":/pipette.xpm"));
}

QCursor pipetteCursor(qreal ratio)
{
    const QImage picture = pointer101().toImage();
    if (ratio == 1.0)
        return QCursor(QPixmap::fromImage(picture), PipetteTip, PipetteTip);
    const QImage scaled = scaledSharp(picture, ratio);
    return QCursor(QPixmap::fromImage(scaled),
                   scaledSharpStart(PipetteTip, picture.width(), scaled.width()),
                   scaledSharpStart(PipetteTip, picture.height(), scaled.height()));
}

} // namespace Images

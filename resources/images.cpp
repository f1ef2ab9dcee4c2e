#include "resources/images.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace Images {

namespace {

// The tip of the pipette in pointer101's own pixels.
constexpr int PipetteTip = 16;

int scaledLength(int length, qreal ratio)
{
    return std::max(1, static_cast<int>(std::lround(length * ratio)));
}

// An icon of one picture drawn at several sizes for 16 logical pixels: at a scale of 1 the
// 16-pixel drawing itself (and the toolkit's own forms of it for the other modes), at any
// other the drawing toolbarPictureSizeFor chooses, made to size when it is first asked for, so
// start-up makes none it does not show.
class SharpIconEngine : public QIconEngine
{
public:
    explicit SharpIconEngine(const QIcon &drawings)
        : m_plain(drawings)
    {
    }

    QIconEngine *clone() const override { return new SharpIconEngine(*this); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatio();
        QPixmap pixmap = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        pixmap.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), pixmap);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_plain.pixmap(size, 1.0, mode, state);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        if (scale == 1.0)
            return pixmap(size, mode, state);
        const int pixels = scaledLength(LogicalSize, scale);
        const QString key = QStringLiteral("%1 %2 %3").arg(int(mode)).arg(int(state)).arg(pixels);
        if (const auto found = m_made.constFind(key); found != m_made.cend())
            return *found;
        const int drawn = toolbarPictureSizeFor(pixels);
        QImage picture = m_plain.pixmap(QSize(drawn, drawn), 1.0, mode, state).toImage();
        if (drawn != pixels)
            picture = scaledSharp(picture, qreal(pixels) / drawn);
        const QPixmap made = QPixmap::fromImage(picture);
        m_made.insert(key, made);
        return made;
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_plain.actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_plain.availableSizes(mode, state);
    }

private:
    static constexpr int LogicalSize = 16;
    QIcon m_plain;
    QHash<QString, QPixmap> m_made;
};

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
    // Each file read once, for its own size and for twice it.
    for (const char *name : {":/dapplewick.xpm", ":/dapplewick-48.xpm"}) {
        const QImage drawn {QLatin1String(name)};
        icon.addPixmap(QPixmap::fromImage(drawn));
        icon.addPixmap(QPixmap::fromImage(scaledSharp(drawn, 2)));
    }
    return icon;
}

QPixmap toolbarPicture(int index, int size)
{
    QString name;
    switch (index) {
    case 1:
        name = QStringLiteral(":/toolbar_capture");
        break;
    case 2:
        name = QStringLiteral(":/toolbar_select");
        break;
    case 3:
        name = QStringLiteral(":/toolbar_copy");
        break;
    default:
        return QPixmap();
    }
    if (std::find(std::begin(toolbarPictureSizes), std::end(toolbarPictureSizes), size)
        == std::end(toolbarPictureSizes))
        return QPixmap();
    if (size != 16)
        name += u'-' + QString::number(size);
    name += QLatin1String(".xpm");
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
    if (toolbarPicture(index).isNull())
        return QIcon();
    QIcon drawings;
    for (const int size : toolbarPictureSizes)
        drawings.addPixmap(toolbarPicture(index, size));
    return QIcon(new SharpIconEngine(drawings));
}

int toolbarPictureSizeFor(int pixels)
{
    int chosen = 0;
    // Drawn at that size, or a whole multiple of a drawing (the largest such).
    for (const int size : toolbarPictureSizes) {
        if (pixels % size == 0)
            chosen = size;
    }
    if (chosen)
        return chosen;
    // Else the nearest drawing, the larger of two as near.
    for (const int size : toolbarPictureSizes) {
        if (!chosen || std::abs(size - pixels) <= std::abs(chosen - pixels))
            chosen = size;
    }
    return chosen;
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

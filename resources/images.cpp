#include "resources/images.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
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

// An icon of one picture drawn for a scale of 1: at that scale the picture itself (and the
// toolkit's own forms of it for the other modes), at any other the same made by scaledSharp
// when it is first asked for, so start-up makes none it does not show.
class SharpIconEngine : public QIconEngine
{
public:
    explicit SharpIconEngine(const QPixmap &picture)
        : m_plain(picture)
        , m_size(picture.size())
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
        const QString key = QStringLiteral("%1 %2 %3").arg(int(mode)).arg(int(state)).arg(scale);
        if (const auto found = m_made.constFind(key); found != m_made.cend())
            return *found;
        const QImage picture = m_plain.pixmap(m_size, 1.0, mode, state).toImage();
        const QPixmap made = QPixmap::fromImage(scaledSharp(picture, scale));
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
    QIcon m_plain;
    QSize m_size;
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
    return QIcon(new SharpIconEngine(picture));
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

#include "platform/imagescreen_p.h"

#include "platform/portalscreenshot_p.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <utility>

qreal ImageScreen::primaryRatio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

namespace {

// Pictures are read a line of 32-bit pixels at a time; grabs and portal files are RGB32 already.
QImage asRgb32(QImage picture)
{
    if (!picture.isNull() && picture.format() != QImage::Format_RGB32
        && picture.format() != QImage::Format_ARGB32) {
        const qreal ratio = picture.devicePixelRatio();
        picture.convertTo(QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
    }
    return picture;
}

} // namespace

QImage ImageScreen::emptyArea(const QSize &size)
{
    QImage area(size, QImage::Format_ARGB32);
    area.fill(Qt::transparent);
    return area;
}

namespace {

// A picture held in this process and painted by it: one given by the caller, one from the
// screenshot portal, or one from Qt's grab.
class PictureScreen final : public FrozenScreen, public QObject
{
public:
    using Source = std::function<DesktopShot()>;

    explicit PictureScreen(Source source)
        : m_source(std::move(source))
    {
    }
    explicit PictureScreen(QImage picture)
        : m_image(asRgb32(std::move(picture)))
    {
    }
    ~PictureScreen() override { release(); }

    bool take() override
    {
        if (m_source) {
            DesktopShot shot = m_source();
            m_image = asRgb32(std::move(shot.picture));
            m_failure = m_image.isNull() && shot.failure == Failure::None ? Failure::Unreadable
                                                                          : shot.failure;
        }
        return !m_image.isNull();
    }

    // The picture's offset is where its top-left pixel lies on the virtual screen.
    QRect deviceRect() const override { return QRect(m_image.offset(), m_image.size()); }

    qreal scale() const override
    {
        const qreal quotient = m_image.devicePixelRatio() / ImageScreen::primaryRatio();
        return m_image.isNull() || quotient <= 1.0 ? 1.0 : quotient;
    }

    std::optional<QRgb> pixel(const QPoint &devicePosition) const override
    {
        if (!m_image.valid(devicePosition))
            return std::nullopt;
        return m_image.pixel(devicePosition) | 0xFF000000u;
    }

    QImage pixels(const QRect &deviceArea) const override
    {
        QImage area = ImageScreen::emptyArea(deviceArea.size());
        const QRect inside = deviceArea & m_image.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(m_image.constScanLine(y));
            auto *to = reinterpret_cast<QRgb *>(area.scanLine(y - deviceArea.top()));
            for (int x = inside.left(); x <= inside.right(); ++x)
                to[x - deviceArea.left()] = from[x] | 0xFF000000u;
        }
        return area;
    }

    bool showBehind(QWidget *overlay) override
    {
        // Every pixel is painted from the picture (or white around it): Qt need not clear.
        overlay->setAttribute(Qt::WA_OpaquePaintEvent);
        overlay->setAttribute(Qt::WA_NoSystemBackground);
        overlay->installEventFilter(this);
        m_overlay = overlay;
        // Finer than the screen: one pixel of each block shown, the one a click there takes.
        m_shown = m_image;
        if (const qreal factor = scale(); factor != 1.0) {
            const QSize screenSize(qRound(m_image.width() / factor),
                                   qRound(m_image.height() / factor));
            m_shown = Portal::fitToRoot(m_image, screenSize);
            m_shown.setDevicePixelRatio(ImageScreen::primaryRatio());
        }
        overlay->show();
        return false;
    }

    void release() override
    {
        if (m_overlay)
            m_overlay->removeEventFilter(this);
        m_overlay = nullptr;
        m_image = QImage();
        m_shown = QImage();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_overlay || event->type() != QEvent::Paint)
            return false;
        // The picture carries the screen's device pixel ratio, so drawn at the origin it
        // covers the screen pixel for pixel. Only the region asked for is painted; the
        // overlay's own paintEvent() draws over it next.
        QPainter painter(m_overlay);
        const QRegion region = static_cast<QPaintEvent *>(event)->region();
        painter.setClipRegion(region);
        painter.drawImage(QPointF(0, 0), m_shown);
        const QRect pictureRect(QPoint(0, 0), m_shown.deviceIndependentSize().toSize());
        for (const QRect &rect : region.subtracted(pictureRect))
            painter.fillRect(rect, Qt::white);
        return false;
    }

private:
    Source m_source;
    QImage m_image;
    // What is painted: the picture, or at a scale above 1 one pixel of it per screen pixel.
    QImage m_shown;
    QPointer<QWidget> m_overlay;
};

} // namespace

FrozenScreen::~FrozenScreen() = default;

std::optional<QRgb> FrozenScreen::pixelIn(const QImage &area, const QPoint &position)
{
    if (!area.valid(position))
        return std::nullopt;
    const QRgb rgb = area.pixel(position);
    if (!qAlpha(rgb))
        return std::nullopt;
    return rgb | 0xFF000000u;
}

std::unique_ptr<FrozenScreen> ImageScreen::fromSource(std::function<DesktopShot()> source)
{
    return std::make_unique<PictureScreen>(PictureScreen::Source(std::move(source)));
}

std::unique_ptr<FrozenScreen> FrozenScreen::fromImage(QImage picture)
{
    return std::make_unique<PictureScreen>(std::move(picture));
}

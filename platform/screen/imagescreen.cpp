#include "platform/screen/imagescreen_p.h"

#include "platform/screen/devicegeometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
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
// screenshot portal, one from Qt's grab, or one per output from the compositor, each piece at
// its output's own scale.
class PictureScreen final : public FrozenScreen, public QObject
{
public:
    using Source = std::function<DesktopShot()>;

    explicit PictureScreen(Source source)
        : m_source(std::move(source))
    {
    }
    explicit PictureScreen(QImage picture) { setPicture(std::move(picture)); }
    explicit PictureScreen(QList<Output> outputs) { setOutputs(std::move(outputs)); }
    ~PictureScreen() override { release(); }

    bool take() override
    {
        if (m_source) {
            DesktopShot shot = m_source();
            if (!shot.outputs.isEmpty())
                setOutputs(std::move(shot.outputs));
            else
                setPicture(std::move(shot.picture));
            m_failure = m_pieces.isEmpty() && shot.failure == Failure::None ? Failure::Unreadable
                                                                            : shot.failure;
        }
        return !m_pieces.isEmpty();
    }

    // The pieces' device pixels count from the picture's corner; this says where that corner
    // lies on the virtual screen (left of or above the primary monitor on Windows).
    QRect deviceRect() const override
    {
        QRect all;
        for (const Piece &piece : m_pieces)
            all |= piece.region.device;
        return all.translated(m_corner);
    }

    QList<Region> regions() const override
    {
        QList<Region> all;
        for (const Piece &piece : m_pieces)
            all.append(piece.region);
        return all;
    }

    std::optional<QRgb> pixel(const QPoint &devicePosition) const override
    {
        for (const Piece &piece : m_pieces) {
            if (piece.region.device.contains(devicePosition)) {
                const QPoint at = devicePosition - piece.region.device.topLeft();
                return piece.image.pixel(at) | 0xFF000000u;
            }
        }
        return std::nullopt;
    }

    QImage pixels(const QRect &deviceArea) const override
    {
        QImage area = ImageScreen::emptyArea(deviceArea.size());
        for (const Piece &piece : m_pieces) {
            const QRect device = piece.region.device;
            const QRect inside = deviceArea & device;
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                const auto *from
                    = reinterpret_cast<const QRgb *>(piece.image.constScanLine(y - device.top()));
                auto *to = reinterpret_cast<QRgb *>(area.scanLine(y - deviceArea.top()));
                for (int x = inside.left(); x <= inside.right(); ++x)
                    to[x - deviceArea.left()] = from[x - device.left()] | 0xFF000000u;
            }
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
        // A piece finer than the screen: one pixel of each block shown, the one a click there
        // takes. A piece at the screen's own resolution is shown as it is, without a copy.
        const qreal ratio = ImageScreen::primaryRatio();
        for (Piece &piece : m_pieces) {
            piece.shown = piece.image;
            if (piece.region.scale != 1.0)
                piece.shown = ImageScreen::fitToRoot(piece.image, piece.region.screen.size());
            piece.shown.setDevicePixelRatio(ratio);
        }
        overlay->show();
        return false;
    }

    void release() override
    {
        if (m_overlay)
            m_overlay->removeEventFilter(this);
        m_overlay = nullptr;
        // The outputs' shared buffers go with their pictures.
        m_pieces.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_overlay || event->type() != QEvent::Paint)
            return false;
        // Each piece carries the screen's device pixel ratio, so drawn at its place it covers
        // its screen pixels one for one. Only the region asked for is painted; the overlay's
        // own paintEvent() draws over it next.
        QPainter painter(m_overlay);
        QRegion region = static_cast<QPaintEvent *>(event)->region();
        painter.setClipRegion(region);
        const qreal ratio = ImageScreen::primaryRatio();
        const QPoint origin = screenRect().topLeft();
        for (const Piece &piece : m_pieces) {
            const QPointF at = QPointF(piece.region.screen.topLeft() - origin) / ratio;
            painter.drawImage(at, piece.shown);
            region -= QRectF(at, piece.shown.deviceIndependentSize()).toAlignedRect();
        }
        for (const QRect &rect : region)
            painter.fillRect(rect, Qt::white);
        return false;
    }

private:
    struct Piece
    {
        QImage image;
        Region region;
        // What is painted: the image, or at a scale above 1 one pixel of it per screen pixel.
        QImage shown;
    };

    // The screen the overlay covers: every piece's screen rectangle.
    QRect screenRect() const
    {
        QRect all;
        for (const Piece &piece : m_pieces)
            all |= piece.region.screen;
        return all;
    }

    // One picture of the whole screen from its origin: finer than the screen by the quotient
    // of its device pixel ratio and the screen's.
    void setPicture(QImage picture)
    {
        m_pieces.clear();
        m_corner = picture.offset();
        picture = asRgb32(std::move(picture));
        if (picture.isNull())
            return;
        const qreal quotient = picture.devicePixelRatio() / ImageScreen::primaryRatio();
        const qreal scale = quotient <= 1.0 ? 1.0 : quotient;
        const QRect device(QPoint(0, 0), picture.size());
        // The screen it covers starts at its corner, so the overlay and the pointer count from
        // there too.
        const QRect screen = DeviceGeometry::covering(device.translated(m_corner), scale);
        m_pieces.append({std::move(picture), {screen, device, scale}, QImage()});
    }

    // Each output's picture at its own scale. Their device pixels are laid out apart from one
    // another: each output's from its screen origin times the next whole number at or above
    // the largest scale, so that no two overlap, and outputs at one whole scale lie side by
    // side as on the screen (at scale 1 the device pixels are the screen's).
    void setOutputs(QList<Output> outputs)
    {
        m_pieces.clear();
        m_corner = QPoint();
        qreal largest = 1.0;
        for (const Output &output : outputs) {
            if (!output.picture.isNull() && !output.screen.isEmpty())
                largest = std::max(largest, qreal(output.picture.width()) / output.screen.width());
        }
        const int spacing = int(std::ceil(largest - 1e-9));
        for (Output &output : outputs) {
            QImage picture = asRgb32(std::move(output.picture));
            if (picture.isNull() || output.screen.isEmpty())
                continue;
            const QRect device(output.screen.topLeft() * spacing, picture.size());
            const qreal scale = qreal(picture.width()) / output.screen.width();
            m_pieces.append({std::move(picture), {output.screen, device, scale}, QImage()});
        }
    }

    Source m_source;
    QList<Piece> m_pieces;
    QPointer<QWidget> m_overlay;
    QPoint m_corner;
};

} // namespace

std::unique_ptr<FrozenScreen> ImageScreen::fromSource(std::function<DesktopShot()> source)
{
    return std::make_unique<PictureScreen>(PictureScreen::Source(std::move(source)));
}

std::unique_ptr<FrozenScreen> FrozenScreen::fromImage(QImage picture)
{
    return std::make_unique<PictureScreen>(std::move(picture));
}

std::unique_ptr<FrozenScreen> FrozenScreen::fromOutputs(QList<Output> outputs)
{
    return std::make_unique<PictureScreen>(std::move(outputs));
}

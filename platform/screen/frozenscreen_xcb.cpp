#include "platform/screen/frozenscreen.h"

#include "platform/screen/imagescreen_p.h"
#include "platform/screen/kwinscreenshot_p.h"
#include "platform/screen/portalscreenshot_p.h"
#include "platform/screen/screencopy_p.h"
#include "platform/screen/screenpixmap_p.h"
#include "platform/screen/screensnapshot_p.h"
#include "platform/x11_p.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

// How long the portal may take to accept the call (it is started on demand by the bus).
constexpr int PortalCallTimeoutMs = 10000;
// How long the compositor may take to copy its outputs (it does so with its next frame).
constexpr int ScreencopyTimeoutMs = 2000;

// Whether the compositor offers its own copy of the outputs (asked once: that does not change
// within a run).
bool &screencopyOffered()
{
    static bool offered = true;
    return offered;
}

// A frame of server memory that a new pixmap would first have to fault in (the first picks of
// a session took about twice as long as the rest): made and touched while the program is
// idle, kept between picks, painted black after each so that nothing of a picture outlives
// its pick, and given back once the program has not picked for a while. Not above a 4K frame,
// whose copy costs more than its faulting in.
class KeptPixmap final : public QObject
{
public:
    static KeptPixmap &instance()
    {
        static QPointer<KeptPixmap> kept;
        if (!kept)
            kept = new KeptPixmap;
        return *kept;
    }

    ~KeptPixmap() override
    {
        // After the application's end the connection has gone, and the pixmap with it.
        if (m_pixmap && !X11::connection())
            m_pixmap->abandon();
    }

    // Makes the pixmap now (ready for a first pick) when it is worth keeping.
    void prepare()
    {
        if (m_pixmap || !worthKeeping())
            return;
        m_pixmap = std::make_unique<ScreenPixmap>();
        keep(std::move(m_pixmap));
    }

    // The kept pixmap when it still fits the screen, else a new one.
    std::unique_ptr<ScreenPixmap> take()
    {
        m_giveBack.stop();
        if (m_pixmap && m_pixmap->deviceRect() == rootRect())
            return std::move(m_pixmap);
        m_pixmap.reset();
        return std::make_unique<ScreenPixmap>();
    }

    // A pick's pixmap after the pick: kept, the picture gone, or given back.
    void keep(std::unique_ptr<ScreenPixmap> pixmap)
    {
        if (!pixmap || !pixmap->isValid() || !worthKeeping()) {
            pixmap.reset();
            return;
        }
        pixmap->clear();
        m_pixmap = std::move(pixmap);
        m_giveBack.start();
    }

private:
    KeptPixmap()
        : QObject(qGuiApp)
    {
        m_giveBack.setSingleShot(true);
        m_giveBack.setInterval(GiveBackMs);
        connect(&m_giveBack, &QTimer::timeout, this, [this] { m_pixmap.reset(); });
    }

    static QRect rootRect()
    {
        const xcb_screen_t *root = X11::rootScreen(X11::connection());
        return QRect(0, 0, root->width_in_pixels, root->height_in_pixels);
    }
    static bool worthKeeping()
    {
        const QRect root = rootRect();
        return qint64(root.width()) * root.height() <= MaxKeptPixels;
    }

    static constexpr qint64 MaxKeptPixels = qint64(3840) * 2160;
    static constexpr int GiveBackMs = 60000;
    std::unique_ptr<ScreenPixmap> m_pixmap;
    QTimer m_giveBack;
};

// The root window copied into a pixmap on the X server: no pixel crosses the socket, the
// server draws the overlay's background itself, and single pixels are read back on demand.
class ServerScreen final : public FrozenScreen
{
public:
    ~ServerScreen() override { release(); }

    bool take() override
    {
        m_pixmap = KeptPixmap::instance().take();
        if (!m_pixmap->isValid()) {
            m_pixmap.reset();
            m_failure = Failure::Unsupported;
            return false;
        }
        m_failure = Failure::None;
        m_copied = false;
        // Without a compositing manager a window with no background of its own leaves the
        // screen's pixels as they are. The overlay is then mapped first, showing the screen
        // at once, and the copy follows through it in the same flush: the server's copy and
        // its painting of a whole frame leave the way to the picture on the screen. A
        // compositor would show such a window as garbage, so with one the copy comes first.
        if (X11::compositingManagerRunning(X11::connection()))
            copy();
        return true;
    }

    QRect deviceRect() const override { return m_pixmap ? m_pixmap->deviceRect() : QRect(); }

    std::optional<QRgb> pixel(const QPoint &devicePosition) const override
    {
        return pixelIn(pixels(QRect(devicePosition, QSize(1, 1))), QPoint(0, 0));
    }

    QImage pixels(const QRect &deviceArea) const override
    {
        // Before the copy the pixmap holds nothing of the screen.
        return m_pixmap && m_copied ? m_pixmap->pixels(deviceArea)
                                    : ImageScreen::emptyArea(deviceArea.size());
    }

    bool showBehind(QWidget *overlay) override
    {
        // Qt paints nothing of the overlay, so it needs no full-screen buffer behind it.
        overlay->setAttribute(Qt::WA_NoSystemBackground);
        overlay->setUpdatesEnabled(false);
        overlay->winId();
        if (m_copied) {
            // The background before the first map: the picture shows the moment it appears.
            m_pixmap->showOn(overlay->winId());
            overlay->show();
        } else {
            overlay->show();
            copy();
            m_pixmap->showOn(overlay->winId());
        }
        return true;
    }

    void release() override
    {
        // The window's background first, then the pixmap (kept for the next pick, painted
        // over, or freed), then the copying context.
        if (m_pixmap)
            KeptPixmap::instance().keep(std::move(m_pixmap));
        m_copied = false;
    }

private:
    void copy()
    {
        m_pixmap->copyScreen();
        m_copied = true;
    }

    std::unique_ptr<ScreenPixmap> m_pixmap;
    bool m_copied = false;
};

// Whether a desktop's picture, at the ratio of its width to the root's, covers the whole root:
// a picture of part of the screen would show as a smaller overlay that misplaces everything.
// Within a pixel across the height, for the rounding of a fractional scale's logical size.
bool coversRoot(const QSize &picture, const QSize &root)
{
    if (root.isEmpty())
        return true;
    return picture.width() >= root.width()
        && qint64(picture.height()) * root.width() > qint64(root.height() - 1) * picture.width();
}

// The picture a Wayland desktop gives: a wlroots compositor's own copy of each output where it
// offers one; KWin's own where it grants it to this program (raw pixels, no file, several
// times sooner than the portal, which asks KWin too); else its screenshot portal's. Neither
// the copy's absence nor KWin's refusal changes within a run (KWin's grant comes with the
// installed desktop file), so each is asked once and later picks go straight on.
DesktopShot desktopShot()
{
    using Failure = DesktopShot::Failure;
    if (screencopyOffered()) {
        DesktopShot own = Screencopy::captureOutputs(ScreencopyTimeoutMs);
        if (!own.outputs.isEmpty())
            return own;
        screencopyOffered() = own.failure != Failure::Unsupported;
    }
    static bool kwinRefused = false;
    DesktopShot shot {{}, Failure::Unsupported};
    if (!kwinRefused && KWin::offersScreenshots()) {
        shot = KWin::captureWorkspace(PortalCallTimeoutMs);
        kwinRefused = shot.failure == Failure::Refused;
    }
    if (shot.failure == Failure::Refused || shot.failure == Failure::Unsupported) {
        DesktopShot portal = Portal::screenshot(PortalCallTimeoutMs);
        // Where there is no portal either, KWin's account stands.
        if (portal.failure != Failure::Unsupported || shot.failure == Failure::Unsupported)
            shot = std::move(portal);
    }
    if (shot.picture.isNull())
        return shot;
    // The whole root, whose corner is the origin, whatever a file's own offset says.
    shot.picture.setOffset(QPoint());
    // The picture is in the compositor's output pixels. An X root smaller than it (an output
    // scale above 1) has the outputs' logical size: the picture keeps its own pixels, and its
    // ratio says how many of them each root pixel stands for.
    qreal ratio = ImageScreen::primaryRatio();
    if (xcb_connection_t *connection = X11::connection()) {
        const xcb_screen_t *root = X11::rootScreen(connection);
        const QSize rootSize(root->width_in_pixels, root->height_in_pixels);
        if (!coversRoot(shot.picture.size(), rootSize))
            return {{}, Failure::Partial};
        if (shot.picture.width() > rootSize.width())
            ratio *= qreal(shot.picture.width()) / rootSize.width();
    }
    shot.picture.setDevicePixelRatio(ratio);
    return shot;
}

DesktopShot grabbedPicture()
{
    QImage picture = ScreenSnapshot::grab();
    const bool none = picture.isNull();
    return {std::move(picture),
            none ? DesktopShot::Failure::Unsupported : DesktopShot::Failure::None};
}

enum class Kind { ServerPixmap, Portal, QtGrab };

Kind kindForThisDesktop()
{
    if (xcb_connection_t *connection = X11::connection()) {
        // Under XWayland the root window is empty: only the compositor can give a picture.
        if (X11::isXWayland(connection))
            return Kind::Portal;
        if (ScreenPixmap::available())
            return Kind::ServerPixmap;
        return Kind::QtGrab;
    }
    return QGuiApplication::platformName() == QLatin1String("wayland") ? Kind::Portal
                                                                       : Kind::QtGrab;
}

Kind thisDesktop()
{
    static const Kind kind = kindForThisDesktop();
    return kind;
}

} // namespace

void FrozenScreen::prepare()
{
    if (thisDesktop() == Kind::Portal) {
        // The compositor's connection, its globals and the outputs' places.
        if (screencopyOffered())
            screencopyOffered()
                = Screencopy::prepare(ScreencopyTimeoutMs) != DesktopShot::Failure::Unsupported;
        return;
    }
    if (thisDesktop() != Kind::ServerPixmap)
        return;
    // What each pick would otherwise ask of the server again.
    X11::prepareCompositingWatch(X11::connection());
    KeptPixmap::instance().prepare();
}

std::unique_ptr<FrozenScreen> FrozenScreen::create()
{
    const Kind kind = thisDesktop();
    switch (kind) {
    case Kind::ServerPixmap:
        return std::make_unique<ServerScreen>();
    case Kind::Portal:
        return ImageScreen::fromSource(desktopShot);
    case Kind::QtGrab:
        break;
    }
    return ImageScreen::fromSource(grabbedPicture);
}

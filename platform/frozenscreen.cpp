#include "platform/frozenscreen.h"

#include "platform/imagescreen_p.h"
#include "platform/kwinscreenshot_p.h"
#include "platform/portalscreenshot_p.h"
#include "platform/screenpixmap_p.h"
#include "platform/screensnapshot_p.h"
#include "platform/x11_p.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

// How long the portal may take to accept the call (it is started on demand by the bus).
constexpr int PortalCallTimeoutMs = 10000;

// The root window copied into a pixmap on the X server: no pixel crosses the socket, the
// server draws the overlay's background itself, and single pixels are read back on demand.
class ServerScreen final : public FrozenScreen
{
public:
    ~ServerScreen() override { release(); }

    bool take() override
    {
        m_pixmap = std::make_unique<ScreenPixmap>();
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
        // The window's background first, then the pixmap, then the copying context.
        if (m_pixmap)
            m_pixmap->release();
        m_pixmap.reset();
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

// The picture a Wayland desktop gives: KWin's own where it grants it to this program (raw
// pixels, no file, several times sooner than the portal, which asks KWin too), else its
// screenshot portal's. A refusal holds for the whole run (the grant comes with the installed
// desktop file), so later picks go straight to the portal.
DesktopShot desktopShot()
{
    using Failure = DesktopShot::Failure;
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
    // The picture is in the compositor's output pixels. An X root smaller than it (an output
    // scale above 1) has the outputs' logical size: the picture keeps its own pixels, and its
    // ratio says how many of them each root pixel stands for.
    qreal ratio = ImageScreen::primaryRatio();
    if (xcb_connection_t *connection = X11::connection()) {
        const int rootWidth = X11::rootScreen(connection)->width_in_pixels;
        if (rootWidth > 0 && shot.picture.width() > rootWidth)
            ratio *= qreal(shot.picture.width()) / rootWidth;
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

// An X server that is XWayland: by its extension where it announces one, else by its
// screens' names (XWAYLAND0 …) or by the session the program runs in.
bool onXWayland(xcb_connection_t *connection)
{
    if (X11::isXWayland(connection))
        return true;
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->name().startsWith(QLatin1String("XWAYLAND")))
            return true;
    }
    return qgetenv("XDG_SESSION_TYPE") == "wayland"
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

Kind kindForThisDesktop()
{
    if (xcb_connection_t *connection = X11::connection()) {
        // Under XWayland the root window is empty: only the compositor can give a picture.
        if (onXWayland(connection))
            return Kind::Portal;
        if (ScreenPixmap::available())
            return Kind::ServerPixmap;
        return Kind::QtGrab;
    }
    return QGuiApplication::platformName() == QLatin1String("wayland") ? Kind::Portal
                                                                       : Kind::QtGrab;
}

} // namespace

std::unique_ptr<FrozenScreen> FrozenScreen::create()
{
    static const Kind kind = kindForThisDesktop();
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

// Outside looks at a Wayland desktop for the end-to-end scripts and the benchmark: a bare call
// of the Screenshot portal (the desktop checked before the program is blamed, and the
// yardstick the benchmark times the program against), a bare copy of the outputs (the floor
// beside it on wlroots), and a wait for the program's overlay.
//
//   e2e_wayland_probe screenshot [X,Y ...]
//       Asks the portal in $DBUS_SESSION_BUS_ADDRESS for a non-interactive screenshot. Prints
//       "response N", then for an answer of 0 "uri URI", "size WxH" and "#RRGGBB" of each
//       point of the picture asked for, and last "answer_ms T": from sending the call to the
//       answer on the request. Exit 0 answer 0, 1 another answer, 3 the call failed (no
//       portal, no Screenshot), 4 no answer within 20 s, 5 the picture cannot be read.
//   e2e_wayland_probe screencopy
//       Copies every output of the compositor in $WAYLAND_DISPLAY as the program does (wlroots'
//       screencopy, on a fresh connection, each output into a shared-memory buffer), the floor
//       of the program's own pick. Prints "WxH at X,Y" for each output (its picture's size, its
//       logical place) and "copy_ms T", from connecting to the last output's pixels. Exit 0,
//       3 the compositor offers no such copy, 1 it failed.
//   e2e_wayland_probe wait-overlay SINCE_NS TIMEOUT_MS X,Y=#RRGGBB|X,Y!=#RRGGBB ...
//       Polls the X display in $DISPLAY until a viewable top-level window covers the whole
//       root and holds those colours at those root points (or, with !=, anything but that
//       colour; read from the window, since the root of XWayland holds nothing). With SINCE_NS
//       @FILE it prints "ready" as it starts to look, and once it has seen the window waits
//       for FILE to hold SINCE_NS: the action timed can then come after the probe started.
//       "watching" comes first, once it looks (SINCE_NS 0: shown_ms is the real-time clock's).
//       Prints "window 0xID", "shown_ms T", T counted from SINCE_NS (nanoseconds of the
//       real-time clock, as date +%s%N prints them), and "looks N", the rounds it took (1: it
//       was there at the first look, so T is only an upper bound). Exit 0 seen, 4 not within
//       TIMEOUT_MS. With SINCE_NS click (or key:KEYSYM, 0xff0d is Return) the probe gives the
//       action itself through XTEST once it has looked once and seen no such window: button 1
//       (or the key) down where the pointer is and straight up again, as xdotool does, and
//       counts from the moment the press left for the server (a tool's own start-up is no
//       part of it).
//   e2e_wayland_probe window-hex WINDOW X,Y ...
//       Prints "#RRGGBB" of each point of an X window (its own coordinates), as the window
//       holds it, whatever the compositor shows; "none" where it cannot be read. Exit 0, 3 no
//       display.
//   e2e_wayland_probe show coord|#RRGGBB
//       A native Wayland client (Qt's wayland platform): one full-screen window on every
//       output, showing the coordinate picture of the whole desktop (pixel (x, y) of the
//       virtual screen as e2e_coord_hex tells) or one colour. Prints "shown" once every
//       window is exposed; runs until it is ended.
//   e2e_wayland_probe silent-portal
//       Owns org.freedesktop.portal.Desktop on the session bus with a Screenshot that accepts
//       every call and never answers it. Prints "requested PATH" for each call and "closed
//       PATH" when the caller closes that request (org.freedesktop.portal.Request.Close);
//       runs until it is ended.
//   e2e_wayland_probe gnome-keys KEYSYM ...
//       Presses and releases each key (an X keysym, 0xff0d is Return) through mutter's remote
//       desktop (org.gnome.Mutter.RemoteDesktop), which reaches the shell's own dialogs where
//       XTEST does not. Exit 0, 3 no remote desktop session.
//   e2e_wayland_probe kwin-capture
//       Asks KWin for the whole workspace (org.kde.KWin.ScreenShot2's CaptureWorkspace, raw
//       pixels through a pipe) and reads all of it: the floor under any pick on KWin. KWin
//       answers only a caller its desktop entry grants that interface. Prints "size WxH" and
//       "answer_ms T", from the call to the last byte read. Exit 0, 1 refused or failed.
//   Exit 2: usage.

#include "platform/screen/screencopy_p.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int AnswerTimeoutMs = 20000;

int usage()
{
    std::fprintf(stderr,
                 "usage: e2e_wayland_probe screenshot [X,Y ...]\n"
                 "       e2e_wayland_probe screencopy\n"
                 "       e2e_wayland_probe wait-overlay SINCE_NS TIMEOUT_MS X,Y[!]=#RRGGBB ...\n"
                 "       e2e_wayland_probe window-hex WINDOW X,Y ...\n"
                 "       e2e_wayland_probe show coord|#RRGGBB\n"
                 "       e2e_wayland_probe silent-portal\n"
                 "       e2e_wayland_probe gnome-keys KEYSYM ...\n");
    return 2;
}

// The coordinate picture's colour of a pixel of the desktop, as e2e_pixel draws it.
QRgb coordColour(int x, int y)
{
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) | ((y >> 8) & 0x0F) << 4);
}

// --- screenshot -------------------------------------------------------------------------------

// The portal's request object for a token is known before the call: subscribing to it first
// means an answer that comes quickly cannot be missed.
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

class Screenshot : public QObject
{
    Q_OBJECT
public:
    explicit Screenshot(QStringList points)
        : m_points(std::move(points))
    {
    }

    void start()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            std::printf("error no session bus\n");
            QCoreApplication::exit(3);
            return;
        }
        const QString token
            = QStringLiteral("dapplewick_e2e_%1").arg(QCoreApplication::applicationPid());
        bus.connect(QString(), requestPath(bus, token),
                    QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                    this, SLOT(onResponse(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
        call << QString()
             << QVariantMap {{QStringLiteral("handle_token"), token},
                             {QStringLiteral("interactive"), false}};
        m_clock.start();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, AnswerTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *w) {
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (reply.isError()) {
                std::printf("error %s: %s\n", qPrintable(reply.error().name()),
                            qPrintable(reply.error().message()));
                QCoreApplication::exit(3);
            }
            w->deleteLater();
        });
        QTimer::singleShot(AnswerTimeoutMs, this, [] {
            std::printf("error no answer within %d ms\n", AnswerTimeoutMs);
            QCoreApplication::exit(4);
        });
    }

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results)
    {
        const qint64 ms = m_clock.elapsed();
        std::printf("response %u\n", response);
        int status = response == 0 ? 0 : 1;
        if (response == 0)
            status = describe(QUrl(results.value(QStringLiteral("uri")).toString()));
        std::printf("answer_ms %lld\n", static_cast<long long>(ms));
        QCoreApplication::exit(status);
    }

private:
    int describe(const QUrl &uri) const
    {
        std::printf("uri %s\n", qPrintable(uri.toString()));
        const QImage image(uri.toLocalFile());
        if (image.isNull()) {
            std::printf("error cannot read the picture\n");
            return 5;
        }
        std::printf("size %dx%d\n", image.width(), image.height());
        for (const QString &point : m_points) {
            const QStringList xy = point.split(QLatin1Char(','));
            const int x = xy.value(0).toInt(), y = xy.value(1).toInt();
            if (xy.size() != 2 || !image.valid(x, y)) {
                std::printf("error point %s is not on the picture\n", qPrintable(point));
                return 5;
            }
            const QRgb c = image.pixel(x, y);
            std::printf("#%02X%02X%02X\n", qRed(c), qGreen(c), qBlue(c));
        }
        return 0;
    }

    QStringList m_points;
    QElapsedTimer m_clock;
};

// --- wait-overlay -----------------------------------------------------------------------------

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

struct Probe
{
    int x = 0, y = 0;
    uint32_t rgb = 0;
    // Anything but rgb.
    bool differs = false;
};

bool parseProbe(const QString &text, Probe &probe)
{
    const QStringList parts = text.split(QLatin1Char('='));
    QString place = parts.value(0);
    probe.differs = place.endsWith(QLatin1Char('!'));
    if (probe.differs)
        place.chop(1);
    const QStringList xy = place.split(QLatin1Char(','));
    bool okX = false, okY = false, okC = false;
    probe.x = xy.value(0).toInt(&okX);
    probe.y = xy.value(1).toInt(&okY);
    const QString colour = parts.value(1);
    probe.rgb = colour.mid(1).toUInt(&okC, 16);
    return parts.size() == 2 && xy.size() == 2 && okX && okY && okC && colour.size() == 7
        && colour.startsWith(QLatin1Char('#'));
}

// The colour of one pixel of a window, or -1 when it cannot be read (not yet mapped, gone, or
// a pixel layout other than 32 bits with 8 bits a channel).
long windowPixel(xcb_connection_t *conn, xcb_window_t window, int x, int y)
{
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        conn,
        xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0U),
        nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4 || image->depth < 24)
        return -1;
    const uint8_t *p = xcb_get_image_data(image.get());
    const bool lsbFirst = xcb_get_setup(conn)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const uint32_t v = lsbFirst ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16;
    return long(v & 0xFFFFFF);
}

// A viewable top-level window as large as the root that shows every probe; 0 when none does.
// Each round of requests goes out at once and its answers are read after (one wait on the
// server a round, not one a window): a look costs the same however many windows there are.
xcb_window_t findOverlay(xcb_connection_t *conn, const xcb_screen_t *screen,
                         const std::vector<Probe> &probes)
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(conn, xcb_query_tree(conn, screen->root), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (int i = 0; i < count; ++i) {
        attributeCookies.push_back(xcb_get_window_attributes(conn, children[i]));
        geometryCookies.push_back(xcb_get_geometry(conn, children[i]));
    }
    std::vector<xcb_window_t> candidates;
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(conn, attributeCookies[size_t(i)], nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(conn, geometryCookies[size_t(i)], nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry
            || geometry->x != 0 || geometry->y != 0 || geometry->width != screen->width_in_pixels
            || geometry->height != screen->height_in_pixels)
            continue;
        candidates.push_back(children[i]);
    }
    // Topmost first: the overlay is stacked above the program's own window.
    for (auto window = candidates.rbegin(); window != candidates.rend(); ++window) {
        bool all = true;
        for (const Probe &probe : probes) {
            const long rgb = windowPixel(conn, *window, probe.x, probe.y);
            all = all && rgb >= 0 && (rgb == long(probe.rgb)) != probe.differs;
        }
        if (all)
            return *window;
    }
    return 0;
}

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The keycode of a keysym on the server's keyboard; 0 when none gives it.
xcb_keycode_t keycodeOf(xcb_connection_t *conn, uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(conn);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, setup->min_keycode, uint8_t(count)), nullptr));
    if (!map || map->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
    for (int i = 0; i < length; ++i) {
        if (syms[i] == keysym)
            return xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    return 0;
}

// One press and its release through XTEST (a button's or a key's), sent as xdotool sends
// them: the release 12 µs after a button's press, at once after a key's. When the press left,
// or 0 when the server refused it.
long long pressNow(xcb_connection_t *conn, uint8_t press, uint8_t release, uint8_t detail)
{
    const xcb_void_cookie_t cookie
        = xcb_test_fake_input_checked(conn, press, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(conn);
    const long long sent = nowNs();
    if (press == XCB_BUTTON_PRESS)
        std::this_thread::sleep_for(std::chrono::microseconds(12));
    xcb_test_fake_input(conn, release, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(conn);
    Reply<xcb_generic_error_t> error(xcb_request_check(conn, cookie));
    return error ? 0 : sent;
}

int waitOverlay(const QStringList &args)
{
    bool okSince = false, okTimeout = false;
    const QString sinceArg = args.value(0);
    const bool sinceLater = sinceArg.startsWith(QLatin1Char('@'));
    const bool click = sinceArg == QLatin1String("click");
    uint32_t keysym = 0;
    if (sinceArg.startsWith(QLatin1String("key:")))
        keysym = sinceArg.mid(4).toUInt(&okSince, 0);
    const bool gives = click || keysym != 0;
    long long since = sinceLater || gives ? 0 : sinceArg.toLongLong(&okSince);
    okSince = okSince || sinceLater || click;
    const QByteArray sinceFile = args.value(0).mid(1).toLocal8Bit();
    const int timeoutMs = args.value(1).toInt(&okTimeout);
    std::vector<Probe> probes;
    for (const QString &arg : args.mid(2)) {
        Probe probe;
        if (!parseProbe(arg, probe))
            return usage();
        probes.push_back(probe);
    }
    if (!okSince || !okTimeout || probes.empty())
        return usage();

    int screenNumber = 0;
    xcb_connection_t *conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(conn)) {
        std::printf("error cannot open the display\n");
        xcb_disconnect(conn);
        return 3;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    // From here on each look costs a round of requests alone: a caller that starts the wait
    // before the command (SINCE_NS 0 makes shown_ms the real-time clock's) sees no start-up.
    std::printf("watching\n");
    std::fflush(stdout);
    const long long deadline = nowNs() + timeoutMs * 1000000LL;
    if (sinceLater) {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    int status = 4;
    if (gives) {
        uint8_t detail = 1;
        uint8_t press = XCB_BUTTON_PRESS, release = XCB_BUTTON_RELEASE;
        if (keysym) {
            detail = keycodeOf(conn, keysym);
            press = XCB_KEY_PRESS;
            release = XCB_KEY_RELEASE;
        }
        if (findOverlay(conn, it.data, probes)) {
            std::printf("window there before the action\nlooks 1\n");
            xcb_disconnect(conn);
            return 4;
        }
        since = detail ? pressNow(conn, press, release, detail) : 0;
        if (!since) {
            std::printf("error the server took no press of %s\n", qPrintable(sinceArg));
            xcb_disconnect(conn);
            return 3;
        }
    }
    for (int looks = gives ? 2 : 1; nowNs() < deadline; ++looks) {
        if (const xcb_window_t window = findOverlay(conn, it.data, probes)) {
            const long long seen = nowNs();
            while (sinceLater && since <= 0 && nowNs() < deadline) {
                if (FILE *file = std::fopen(sinceFile.constData(), "r")) {
                    char line[32] = {};
                    if (std::fgets(line, sizeof line, file))
                        since = std::atoll(line);
                    std::fclose(file);
                }
                if (since <= 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (sinceLater && since <= 0) {
                std::printf("error no SINCE_NS in %s\n", sinceFile.constData());
                break;
            }
            std::printf("window 0x%x\nshown_ms %.1f\nlooks %d\n", window,
                        double(seen - since) / 1e6, looks);
            status = 0;
            break;
        }
        // A round of requests takes about a millisecond; a shorter pause would measure nothing
        // finer and only load the server the program talks to.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (status != 0)
        std::printf("error no overlay showed those colours within %d ms\n", timeoutMs);
    xcb_disconnect(conn);
    return status;
}

// --- screencopy -------------------------------------------------------------------------------

int screencopy()
{
    QElapsedTimer clock;
    clock.start();
    const DesktopShot shot = Screencopy::captureOutputs(AnswerTimeoutMs);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (shot.outputs.isEmpty()) {
        std::printf("error no copy (failure %d)\n", int(shot.failure));
        return shot.failure == DesktopShot::Failure::Unsupported ? 3 : 1;
    }
    for (const FrozenScreen::Output &output : shot.outputs)
        std::printf("%dx%d at %d,%d\n", output.picture.width(), output.picture.height(),
                    output.screen.x(), output.screen.y());
    std::printf("copy_ms %.2f\n", ms);
    return 0;
}

int windowHex(const QStringList &args)
{
    bool ok = false;
    const xcb_window_t window = args.value(0).toUInt(&ok, 0);
    if (!ok || args.size() < 2)
        return usage();
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::printf("error cannot open the display\n");
        xcb_disconnect(conn);
        return 3;
    }
    for (const QString &point : args.mid(1)) {
        const QStringList xy = point.split(QLatin1Char(','));
        const long rgb = windowPixel(conn, window, xy.value(0).toInt(), xy.value(1).toInt());
        if (rgb < 0)
            std::printf("none\n");
        else
            std::printf("#%06lX\n", rgb);
    }
    xcb_disconnect(conn);
    return 0;
}

// --- show -------------------------------------------------------------------------------------

// One output's share of the picture, drawn one to one in its device pixels.
class PictureWindow : public QRasterWindow
{
public:
    PictureWindow(QScreen *screen, QRgb colour, bool coord)
    {
        setScreen(screen);
        setGeometry(screen->geometry());
        const qreal ratio = screen->devicePixelRatio();
        const QRect device(screen->geometry().topLeft() * ratio, screen->geometry().size() * ratio);
        m_picture = QImage(device.size(), QImage::Format_RGB32);
        for (int y = 0; y < device.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_picture.scanLine(y));
            for (int x = 0; x < device.width(); ++x)
                line[x] = coord ? coordColour(device.x() + x, device.y() + y) : colour;
        }
        m_picture.setDevicePixelRatio(ratio);
    }

    bool exposedOnce = false;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(QPointF(0, 0), m_picture); }
    void exposeEvent(QExposeEvent *event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !std::exchange(exposedOnce, true))
            announce();
    }

private:
    void announce();
    QImage m_picture;
};

std::vector<std::unique_ptr<PictureWindow>> pictureWindows;

void PictureWindow::announce()
{
    for (const auto &window : pictureWindows) {
        if (!window->exposedOnce)
            return;
    }
    std::printf("shown\n");
    std::fflush(stdout);
}

int show(QGuiApplication &app, const QStringList &args)
{
    const QString what = args.value(0);
    bool ok = what == QLatin1String("coord");
    QRgb colour = 0;
    if (!ok && what.size() == 7 && what.startsWith(QLatin1Char('#')))
        colour = what.mid(1).toUInt(&ok, 16);
    if (!ok)
        return usage();
    for (QScreen *screen : QGuiApplication::screens()) {
        pictureWindows.push_back(
            std::make_unique<PictureWindow>(screen, colour, what == QLatin1String("coord")));
        pictureWindows.back()->showFullScreen();
    }
    const int status = app.exec();
    pictureWindows.clear();
    return status;
}

// --- silent-portal ----------------------------------------------------------------------------

// A request that is never answered; its Close is reported.
class SilentRequest : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    SilentRequest(QObject *parent, QString path)
        : QDBusAbstractAdaptor(parent)
        , m_path(std::move(path))
    {
    }

public Q_SLOTS:
    void Close()
    {
        std::printf("closed %s\n", qPrintable(m_path));
        std::fflush(stdout);
        QDBusConnection::sessionBus().unregisterObject(m_path);
        parent()->deleteLater();
    }

Q_SIGNALS:
    void Response(uint response, const QVariantMap &results);

private:
    QString m_path;
};

class SilentScreenshot : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
public:
    explicit SilentScreenshot(QObject *parent)
        : QDBusAbstractAdaptor(parent)
    {
    }
    uint version() const { return 2; }

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString &, const QVariantMap &options,
                               const QDBusMessage &call)
    {
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path
            = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                  .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        auto *request = new QObject(this);
        new SilentRequest(request, path);
        QDBusConnection::sessionBus().registerObject(path, request);
        std::printf("requested %s\n", qPrintable(path));
        std::fflush(stdout);
        return QDBusObjectPath(path);
    }
};

int silentPortal(QCoreApplication &app)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QObject desktop;
    new SilentScreenshot(&desktop);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &desktop)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::printf("error cannot own the portal's name\n");
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

// --- gnome-keys -------------------------------------------------------------------------------

int gnomeKeys(const QStringList &args)
{
    std::vector<uint> keysyms;
    for (const QString &arg : args) {
        bool ok = false;
        keysyms.push_back(arg.toUInt(&ok, 0));
        if (!ok)
            return usage();
    }
    if (keysyms.empty())
        return usage();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    const QDBusMessage created = bus.call(
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                       service, QStringLiteral("CreateSession")));
    const QString session = created.arguments().value(0).value<QDBusObjectPath>().path();
    if (created.type() != QDBusMessage::ReplyMessage || session.isEmpty()) {
        std::printf("error %s\n", qPrintable(created.errorMessage()));
        return 3;
    }
    // The session lives as long as this connection; every call waits for its answer.
    const QString interface = service + QStringLiteral(".Session");
    const auto call = [&](const QString &method, const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, session, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus.call(message);
        if (reply.type() != QDBusMessage::ReplyMessage)
            std::printf("error %s: %s\n", qPrintable(method), qPrintable(reply.errorMessage()));
        return reply.type() == QDBusMessage::ReplyMessage;
    };
    if (!call(QStringLiteral("Start"), {}))
        return 3;
    bool ok = true;
    for (const uint keysym : keysyms) {
        for (const bool pressed : {true, false})
            ok = call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, pressed}) && ok;
    }
    call(QStringLiteral("Stop"), {});
    return ok ? 0 : 3;
}

} // namespace

// --- kwin-capture ----------------------------------------------------------------------------

int kwinCapture()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return 1;
    QElapsedTimer clock;
    clock.start();
    QDBusMessage reply;
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
        call << QVariantMap {{QStringLiteral("native-resolution"), true}}
             << QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]));
        ::close(ends[1]);
        reply = QDBusConnection::sessionBus().call(call, QDBus::Block, AnswerTimeoutMs);
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        std::printf("error %s\n", qPrintable(reply.errorName()));
        ::close(ends[0]);
        return 1;
    }
    const QVariantMap results
        = qdbus_cast<QVariantMap>(reply.arguments().constFirst().value<QDBusArgument>());
    const qint64 size = results.value(QStringLiteral("stride")).toLongLong()
        * results.value(QStringLiteral("height")).toLongLong();
    std::vector<char> pixels(size_t(qMax<qint64>(size, 0)));
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(ends[0], pixels.data() + done, size_t(size - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(ends[0]);
    const qint64 ms = clock.elapsed();
    if (size <= 0 || done != size) {
        std::printf("error %lld of %lld bytes\n", static_cast<long long>(done),
                    static_cast<long long>(size));
        return 1;
    }
    std::printf("size %dx%d\nanswer_ms %lld\n", results.value(QStringLiteral("width")).toInt(),
                results.value(QStringLiteral("height")).toInt(), static_cast<long long>(ms));
    return 0;
}

int main(int argc, char **argv)
{
    const bool gui = argc > 1 && std::strcmp(argv[1], "show") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = app->arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    int status = 2;
    if (command == QLatin1String("wait-overlay")) {
        status = waitOverlay(args);
    } else if (command == QLatin1String("screencopy")) {
        status = screencopy();
    } else if (command == QLatin1String("window-hex")) {
        status = windowHex(args);
    } else if (gui) {
        status = show(*static_cast<QGuiApplication *>(app.get()), args);
    } else if (command == QLatin1String("gnome-keys")) {
        status = gnomeKeys(args);
    } else if (command == QLatin1String("kwin-capture")) {
        status = kwinCapture();
    } else if (command == QLatin1String("silent-portal")) {
        status = silentPortal(*app);
    } else if (command == QLatin1String("screenshot")) {
        Screenshot shot(args);
        QTimer::singleShot(0, &shot, &Screenshot::start);
        status = app->exec();
    } else {
        return usage();
    }
    std::fflush(stdout);
    return status;
}

#include "wayland_probe.moc"

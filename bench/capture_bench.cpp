// Capture benchmark, on the X display it is started on (the whole root window, every monitor):
//
//  - the capture command as the main window runs it (FrozenScreen::create() and take(), then
//    the overlay's exec(), its window made once before, until the frozen picture and the
//    readout are drawn and a server sync has followed), beside one
//    frame copied into fresh memory (mmap + memcpy: the server must allocate and fill a frame
//    too), a warm memcpy, one bare X round trip and Qt's own screen grab, all in the same run;
//  - the same command in steps, each closed by a sync: the frozen pixmap, the overlay shown
//    with the picture as its background (map and copy), the readout drawn onto it, the
//    pointer picture, the grabs, the teardown;
//  - the X requests alone, on a connection of their own (no Qt): pixmap, copy, window, map
//    with the picture as background and with none, and the order "map first, copy after";
//  - one pointer move: the real pointer warped onto a stripe of colour, until the readout
//    and the magnifier show it and a sync has followed; the warp alone; the handler alone;
//  - the peak memory of a capture, in this process and in the X server (when its pid is in
//    CAPTURE_BENCH_SERVER_PID), and many captures in a row for growth of memory and of X
//    resources (through xrestop, when installed).
//
//   capture_bench [--runs N] [--leak-runs N] [--moves N]
//
// Prints "key value" lines; bench/run_capture_bench.sh turns them into ratios.

#include "capture/frmcapture.h"
#include "capture/magnifier.h"
#include "colour/colorvalue.h"
#include "platform/frozenscreen.h"
#include "platform/inputgrab.h"
#include "platform/overlaysurface.h"
#include "platform/screenpixmap_p.h"
#include "resources/images.h"
#include "widgets/fonts.h"
#include "x11testing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <dlfcn.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <map>
#include <set>
#include <string>
#include <sys/mman.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

const QRect ToolPictureRect(180, 60, 33, 17);
const QRect SBarRect(20, 240, 250, 20);

// What the main window hands the overlay for a status bar at SBarRect.
ReadoutPlaces readoutPlaces()
{
    return {ToolPictureRect, QRect(SBarRect.topLeft() + QPoint(6, 3), QSize(155, 16)),
            QRect(SBarRect.topLeft() + QPoint(169, 3), QSize(91, 16)), Fonts::pGothic(11.25)};
}

// Vertical stripes of colour on the root window, for the readout: clear of the swatch and
// the labels, each a colour of its own.
constexpr int Stripes = 200;
constexpr int StripeWidth = 4;
constexpr int StripeY = 120;

quint32 stripeColour(int i)
{
    return quint32(i) << 16 | quint32(255 - i) << 8 | quint32(i * 7 % 256);
}

xcb_connection_t *qtConnection()
{
    return X11Testing::connection();
}

const xcb_screen_t *rootOf(xcb_connection_t *c)
{
    return X11Testing::rootScreen(c);
}

using X11Testing::sync;

// How many times this process has waited for an X reply so far (each is one round trip),
// when bench/xcb_reply_counter.c is preloaded; -1 otherwise.
long replyWaits()
{
    using Counter = long (*)();
    static const auto counter
        = reinterpret_cast<Counter>(dlsym(RTLD_DEFAULT, "capture_bench_reply_waits"));
    return counter ? counter() : -1;
}

// CPU time of this thread (the GUI thread), in ms.
double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void syncServer()
{
    sync(qtConnection());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// The value below which the given share of the values lies (nearest rank).
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(share * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void print(const char *key, double value)
{
    std::printf("%s %.6f\n", key, value);
    std::fflush(stdout);
}

// Medians of named series.
struct Series
{
    std::vector<std::pair<std::string, std::vector<double>>> all;
    void add(const std::string &name, double ms)
    {
        for (auto &[n, values] : all) {
            if (n == name) {
                values.push_back(ms);
                return;
            }
        }
        all.push_back({name, {ms}});
    }
    void printAll() const
    {
        for (const auto &[name, values] : all) {
            print(name.c_str(), median(values));
            print((name + "_p95").c_str(), percentile(values, 0.95));
        }
    }
};

void paintRootStripes(xcb_connection_t *c)
{
    const xcb_screen_t *screen = rootOf(c);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);
    for (int i = 0; i < Stripes; ++i) {
        const quint32 pixel = stripeColour(i);
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t r = {qint16(i * StripeWidth), StripeY - 10, StripeWidth, 20};
        xcb_poly_fill_rectangle(c, screen->root, gc, 1, &r);
    }
    xcb_free_gc(c, gc);
    sync(c);
}

// The row of the stripes as the server has it in a drawable, raw.
QByteArray stripeRow(xcb_connection_t *c, xcb_drawable_t drawable)
{
    xcb_get_image_reply_t *reply
        = xcb_get_image_reply(c,
                              xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, StripeY,
                                            Stripes * StripeWidth, 1, ~0u),
                              nullptr);
    if (!reply)
        return {};
    const QByteArray row(reinterpret_cast<const char *>(xcb_get_image_data(reply)),
                         xcb_get_image_data_length(reply));
    std::free(reply);
    return row;
}

qint64 statusKiB(const QString &path, const char *field)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// /proc/<pid> of this process or of the X server, when its pid was given.
struct Process
{
    QString dir;
    bool valid() const { return !dir.isEmpty(); }
    qint64 kib(const char *field) const
    {
        return valid() ? statusKiB(dir + QStringLiteral("/status"), field) : -1;
    }
    // Starts a fresh peak; the resident size now.
    qint64 resetPeak() const
    {
        if (!valid())
            return -1;
        QFile refs(dir + QStringLiteral("/clear_refs"));
        if (refs.open(QIODevice::WriteOnly))
            refs.write("5");
        return kib("VmRSS");
    }
};

Process self()
{
    return {QStringLiteral("/proc/self")};
}

Process xServer()
{
    const QByteArray pid = qgetenv("CAPTURE_BENCH_SERVER_PID");
    return pid.isEmpty() ? Process()
                         : Process {QStringLiteral("/proc/") + QString::fromLatin1(pid)};
}

// This client's X resources as xrestop counts them (windows, pixmaps, GCs, cursors ... and
// the ones it has no name for), or -1 without xrestop. The client is found by its resource
// base, which is the same on every connection-wide id it makes.
int xResources(QByteArray *detail = nullptr)
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return -1;
    const quint32 base = xcb_get_setup(c)->resource_id_base;
    QProcess xrestop;
    xrestop.start(QStringLiteral("xrestop"),
                  {QStringLiteral("-b"), QStringLiteral("-m"), QStringLiteral("1")});
    if (!xrestop.waitForFinished(10000) || xrestop.exitCode() != 0)
        return -1;
    static const QByteArrayList counted
        = {"windows",   "GCs",       "fonts",         "pixmaps", "pictures",
           "glyphsets", "colormaps", "passive grabs", "cursors", "unknowns"};
    int total = -1;
    bool ours = false;
    for (const QByteArray &raw : xrestop.readAllStandardOutput().split('\n')) {
        const qsizetype colon = raw.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = raw.left(colon).trimmed();
        const QByteArray value = raw.mid(colon + 1).trimmed();
        if (key == "res_base") {
            ours = value.toUInt(nullptr, 16) == base;
            if (ours)
                total = 0;
        } else if (ours && counted.contains(key)) {
            total += value.toInt();
            if (detail && value.toInt() != 0)
                *detail += QByteArray(key).replace(' ', '_') + '=' + value + ' ';
        }
    }
    return total;
}

// Runs the event loop until done() or timeoutMs; false on the timeout. The loop sleeps
// between events (the X server shares the cores); a slow timer wakes it for the time limit.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    QTimer beat;
    beat.start(20);
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QCursor pipette()
{
    // Made once, as the overlay does.
    static const QCursor cursor = Images::pipetteCursor(qGuiApp->devicePixelRatio());
    return cursor;
}

// ---- The capture command as the main window runs it ---------------------------------------

struct CaptureTimes
{
    double take = -1; // FrozenScreen::create() + take()
    double shown = -1; // exec() until picture and readout are drawn, and a server sync
};

// The overlay as the program keeps it: made once, hidden between captures.
frmCapture &sharedOverlay()
{
    static frmCapture *overlay = [] {
        auto *made = new frmCapture();
        made->winId();
        return made;
    }();
    return *overlay;
}

// One capture command: the frozen screen is made and taken and the overlay exec'd; onShown
// runs once the picture and the readout are on the screen, then it closes.
CaptureTimes runCapture(const std::function<void(frmCapture &)> &onShown = {})
{
    CaptureTimes times;
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<FrozenScreen> frozen = FrozenScreen::create();
    frozen->take();
    times.take = msSince(timer);
    frmCapture &overlay = sharedOverlay();
    // The load step draws everything before the overlay's event loop runs; the first thing
    // that loop does is this.
    QTimer::singleShot(0, &overlay, [&] {
        syncServer();
        times.shown = msSince(timer);
        if (onShown)
            onShown(overlay);
        overlay.close();
    });
    overlay.exec(readoutPlaces(), std::move(frozen));
    return times;
}

// Closes a capture fully: its windows gone, the screen beneath repainted by the server.
void settle()
{
    QCoreApplication::processEvents();
    syncServer();
}

// ---- The same in steps, each closed by a sync ---------------------------------------------

void runStaged(Series &s)
{
    xcb_connection_t *c = qtConnection();
    QElapsedTimer t;
    // Each step: its time, this thread's CPU time in it, the X requests it sent and the
    // round trips it made (each step ends with a sync, which is not counted).
    double cpu = 0;
    long waits = 0;
    quint32 seq = sync(c);
    const auto begin = [&] {
        t.start();
        cpu = threadCpuMs();
        waits = replyWaits();
    };
    const auto end = [&](const std::string &name) {
        const quint32 now = sync(c);
        s.add(name + "_ms", msSince(t));
        s.add(name + "_cpu_ms", threadCpuMs() - cpu);
        s.add(name + "_requests", double(quint32(now - seq - 1)));
        s.add(name + "_round_trips", waits < 0 ? -1 : double(replyWaits() - waits - 1));
        seq = now;
    };

    // A window as the overlay's, made once before (not measured).
    static QWidget *overlay = [] {
        auto *made = new QWidget(
            nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        made->winId();
        return made;
    }();
    static std::unique_ptr<OverlaySurface> surface = OverlaySurface::create(overlay);
    sync(c);
    seq = sync(c);

    begin();
    std::unique_ptr<FrozenScreen> frozen = FrozenScreen::create();
    frozen->take();
    end("step_take");

    begin();
    overlay->setGeometry(frozen->deviceRect());
    frozen->showBehind(overlay);
    end("step_show");

    // The readout as the overlay draws it: the frozen pixels beneath read once, the swatch
    // and the texts drawn and put onto the window.
    begin();
    const QRect beneath = ToolPictureRect | readoutPlaces().rgbText | readoutPlaces().hexText;
    const QImage under = frozen->pixels(beneath);
    // The swatch, and both texts in one picture (they stand in one row).
    for (const QRect &part : {ToolPictureRect, readoutPlaces().rgbText | readoutPlaces().hexText}) {
        QImage picture = under.copy(part.translated(-beneath.topLeft()));
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), Qt::lightGray);
        painter.end();
        if (surface)
            surface->put(picture, part.topLeft());
    }
    if (surface)
        surface->flush();
    end("step_readout");

    begin();
    overlay->setCursor(pipette());
    end("step_cursor");

    begin();
    InputGrab::grab(overlay);
    end("step_grab");

    begin();
    InputGrab::release(overlay);
    frozen->release();
    overlay->unsetCursor();
    overlay->hide();
    QCoreApplication::processEvents();
    end("step_teardown");
}

// ---- The X requests alone, on a connection of their own -----------------------------------

// The next event of c within timeoutMs, or null.
xcb_generic_event_t *nextEvent(xcb_connection_t *c, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (xcb_generic_event_t *e = xcb_poll_for_event(c))
            return e;
        const int left = timeoutMs - int(t.elapsed());
        if (xcb_connection_has_error(c) || left <= 0)
            return nullptr;
        pollfd p {xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, left);
    }
}

// Waits for the last exposure of window w (the server paints the background before it
// sends it).
bool waitExposed(xcb_connection_t *c, xcb_window_t w)
{
    xcb_flush(c);
    while (xcb_generic_event_t *e = nextEvent(c)) {
        const auto *expose = reinterpret_cast<const xcb_expose_event_t *>(e);
        const bool done
            = (e->response_type & 0x7f) == XCB_EXPOSE && expose->window == w && expose->count == 0;
        std::free(e);
        if (done)
            return true;
    }
    return false;
}

struct Bare
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    quint8 depth = 0;
    quint16 w = 0, h = 0;

    // An unmanaged window over the whole root, showing background (a pixmap, or none).
    xcb_window_t window(quint32 background) const
    {
        const xcb_window_t id = xcb_generate_id(c);
        const quint32 values[] = {background, 1, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, 0, 0, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        return id;
    }
    // The pixmap and the context that copies the root, windows included, into it.
    std::pair<xcb_pixmap_t, xcb_gcontext_t> pixmap() const
    {
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, pixmap, root, w, h);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        const quint32 values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
        xcb_create_gc(c, gc, pixmap, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
        return {pixmap, gc};
    }
    void copy(xcb_pixmap_t pixmap, xcb_gcontext_t gc) const
    {
        xcb_copy_area(c, root, pixmap, gc, 0, 0, 0, 0, w, h);
    }
    void destroy(xcb_window_t window, xcb_pixmap_t pixmap, xcb_gcontext_t gc) const
    {
        if (window)
            xcb_destroy_window(c, window);
        if (pixmap)
            xcb_free_pixmap(c, pixmap);
        if (gc)
            xcb_free_gc(c, gc);
        sync(c);
    }
};

void runBare(const Bare &x, Series &s, int &mismatches)
{
    QElapsedTimer t;

    // The capture's order: pixmap, copy, window with the picture as background, map.
    t.start();
    xcb_pixmap_t pixmap;
    xcb_gcontext_t gc;
    std::tie(pixmap, gc) = x.pixmap();
    sync(x.c);
    s.add("bare_pixmap_ms", msSince(t));
    t.start();
    x.copy(pixmap, gc);
    sync(x.c);
    s.add("bare_copy_ms", msSince(t));
    t.start();
    xcb_window_t window = x.window(pixmap);
    sync(x.c);
    s.add("bare_window_ms", msSince(t));
    t.start();
    xcb_map_window(x.c, window);
    waitExposed(x.c, window);
    sync(x.c);
    s.add("bare_map_painted_ms", msSince(t));
    t.start();
    x.destroy(window, pixmap, gc);
    s.add("bare_teardown_ms", msSince(t));

    // All of it at once, as the capture sends it (one sync after the copy, as take() has).
    t.start();
    std::tie(pixmap, gc) = x.pixmap();
    x.copy(pixmap, gc);
    sync(x.c);
    window = x.window(pixmap);
    xcb_map_window(x.c, window);
    waitExposed(x.c, window);
    sync(x.c);
    s.add("bare_capture_ms", msSince(t));
    x.destroy(window, pixmap, gc);

    // Map with no background: the server leaves the screen's pixels as they are.
    window = x.window(XCB_BACK_PIXMAP_NONE);
    sync(x.c);
    t.start();
    xcb_map_window(x.c, window);
    waitExposed(x.c, window);
    sync(x.c);
    s.add("bare_map_unpainted_ms", msSince(t));
    x.destroy(window, 0, 0);

    // The other order: the window (no background) first, which already shows the frozen
    // screen; then the copy, taken through it, and the picture made its background for later
    // exposures. Checked against the screen before.
    paintRootStripes(x.c);
    const QByteArray before = stripeRow(x.c, x.root);
    t.start();
    window = x.window(XCB_BACK_PIXMAP_NONE);
    xcb_map_window(x.c, window);
    waitExposed(x.c, window);
    sync(x.c);
    s.add("bare_reordered_shown_ms", msSince(t));
    std::tie(pixmap, gc) = x.pixmap();
    x.copy(pixmap, gc);
    xcb_change_window_attributes(x.c, window, XCB_CW_BACK_PIXMAP, &pixmap);
    sync(x.c);
    s.add("bare_reordered_frozen_ms", msSince(t));
    mismatches += (stripeRow(x.c, pixmap) != before) + (stripeRow(x.c, x.root) != before);
    x.destroy(window, pixmap, gc);
}

// ---- One pointer move ---------------------------------------------------------------------

struct MoveTimes
{
    std::vector<double> shown, handler, roundTrips, requests, handlerRoundTrips;
    int wrong = 0, timeouts = 0;
};

// Moves the real pointer onto one stripe after another, each time until the readout shows
// its colour (drawn onto the overlay in the handler, as the move arrives) and a sync after.
void measureMoves(frmCapture &overlay, int moves, MoveTimes &m)
{
    xcb_connection_t *c = qtConnection();
    const xcb_window_t root = rootOf(c)->root;
    QCoreApplication::processEvents();
    sync(c);
    for (int i = 0; i < moves; ++i) {
        // Every move lands on the next stripe: swatch, labels and magnifier change each time.
        const int stripe = i % Stripes;
        const QPoint at(StripeWidth / 2 + StripeWidth * stripe, StripeY);
        const quint32 rgb = stripeColour(stripe);
        const QString expected = HexText(int(rgb >> 16), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
        const quint32 seq = sync(c);
        const long waits = replyWaits();
        QElapsedTimer t;
        t.start();
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, qint16(at.x()), qint16(at.y()));
        xcb_flush(c);
        const bool done = waitUntil([&] { return overlay.labHEX().text == expected; }, 1000);
        const quint32 seqAfter = sync(c);
        m.shown.push_back(msSince(t));
        // Less the warp and the sync that closed the move.
        m.requests.push_back(double(quint32(seqAfter - seq - 2)));
        if (waits >= 0)
            m.roundTrips.push_back(double(replyWaits() - waits - 1));
        m.timeouts += !done;
        m.wrong += overlay.labHEX().text != expected;

        // The handler alone, for the same place: the pointer asked and the pixels read, the
        // readout and the magnifier drawn again.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        const long handlerWaits = replyWaits();
        t.start();
        QCoreApplication::sendEvent(&overlay, &move);
        m.handler.push_back(msSince(t));
        if (handlerWaits >= 0)
            m.handlerRoundTrips.push_back(double(replyWaits() - handlerWaits));
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 9;
    int leakRuns = 200;
    int moves = 400;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--leak-runs"))
            leakRuns = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--moves"))
            moves = args.at(i + 1).toInt();
    }
    xcb_connection_t *qc = qtConnection();
    if (!qc || !ScreenPixmap::available()) {
        std::fprintf(stderr, "capture_bench: needs an X server whose root pixels are 8-bit RGB\n");
        return 1;
    }

    Bare bare;
    bare.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(bare.c)) {
        std::fprintf(stderr, "capture_bench: no second connection to the X server\n");
        return 1;
    }
    {
        const xcb_screen_t *root = rootOf(bare.c);
        bare.root = root->root;
        bare.depth = root->root_depth;
        bare.w = root->width_in_pixels;
        bare.h = root->height_in_pixels;
    }
    // The frame is the whole root, every monitor: what the capture copies.
    const size_t frameBytes = size_t(bare.w) * size_t(bare.h) * 4;
    std::printf("screen %dx%d\n", bare.w, bare.h);
    // Round trips and wake-ups cost more on a busy machine than memcpy does: say how busy.
    const auto printLoad = [](const char *key) {
        QFile loadavg(QStringLiteral("/proc/loadavg"));
        if (loadavg.open(QIODevice::ReadOnly))
            print(key, loadavg.readAll().split(' ').value(0).toDouble());
    };
    printLoad("load_before");
    print("monitors", double(QGuiApplication::screens().size()));
    print("frame_mib", double(frameBytes) / (1024.0 * 1024.0));
    QScreen *screen = QGuiApplication::primaryScreen();

    // Warm-up: the first capture loads fonts, the pointer picture and the windows' pieces.
    runCapture();
    settle();
    {
        Series ignored;
        int ignoredMismatches = 0;
        runStaged(ignored);
        runBare(bare, ignored, ignoredMismatches);
    }
    // Qt grabs one screen; asked for the whole root from the primary's corner, it grabs all.
    const QRect primary = screen->geometry();
    const auto qtGrab = [&] {
        return screen->grabWindow(0, -primary.x(), -primary.y(), bare.w, bare.h);
    };
    const QPixmap firstGrab = qtGrab();
    std::printf("qt_grab_size %dx%d\n", firstGrab.width(), firstGrab.height());

    // Baselines interleaved with the measured captures, so that all see the same machine.
    Series s;
    int mismatches = 0;
    {
        std::vector<unsigned char> from(frameBytes, 1), to(frameBytes, 2);
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            std::memcpy(to.data(), from.data(), frameBytes);
            s.add("memcpy_ms", msSince(t));
            if (to[frameBytes / 2] != 1)
                return 1;
            from[size_t(i) % frameBytes] = 1; // keeps the copy from being optimised away

            // The same copy into memory never touched before, as a new pixmap is.
            t.start();
            void *fresh = mmap(nullptr, frameBytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (fresh == MAP_FAILED)
                return 1;
            std::memcpy(fresh, from.data(), frameBytes);
            s.add("fresh_memcpy_ms", msSince(t));
            const bool copied = static_cast<unsigned char *>(fresh)[frameBytes / 2] == 1;
            munmap(fresh, frameBytes);
            if (!copied)
                return 1;

            for (int k = 0; k < 20; ++k) {
                t.start();
                sync(qc);
                s.add("round_trip_ms", msSince(t));
                t.start();
                sync(bare.c);
                s.add("bare_round_trip_ms", msSince(t));
            }
            // The warp alone (and one round trip), no capture open.
            for (int k = 0; k < 20; ++k) {
                t.start();
                xcb_warp_pointer(bare.c, XCB_NONE, bare.root, 0, 0, 0, 0, qint16(10 + k % 2),
                                 qint16(10));
                sync(bare.c);
                s.add("warp_ms", msSince(t));
            }

            const CaptureTimes times = runCapture();
            settle();
            s.add("capture_ms", times.shown);
            s.add("capture_take_ms", times.take);
            s.add("capture_exec_ms", times.shown - times.take);

            runStaged(s);
            runBare(bare, s, mismatches);

            // Last: a grab of a whole frame through the socket leaves the server and this
            // process with freed memory that the next capture would find.
            t.start();
            {
                const QPixmap grabbed = qtGrab();
            }
            s.add("qt_grab_ms", msSince(t));
        }
    }
    s.printAll();
    print("reordered_mismatches", mismatches);

    // Pointer moves, in one capture: the picture on the server, the real pointer moved.
    {
        paintRootStripes(qc);
        MoveTimes m;
        runCapture([&](frmCapture &overlay) { measureMoves(overlay, moves, m); });
        settle();
        const auto p95 = [](const std::vector<double> &v) {
            return percentile(v, 0.95);
        };
        print("move_shown_ms", median(m.shown));
        print("move_shown_p95_ms", p95(m.shown));
        print("move_handler_ms", median(m.handler));
        print("move_requests", median(m.requests));
        print("move_requests_max", *std::max_element(m.requests.begin(), m.requests.end()));
        print("move_round_trips", m.roundTrips.empty() ? -1 : median(m.roundTrips));
        print("move_handler_round_trips",
              m.handlerRoundTrips.empty() ? -1 : median(m.handlerRoundTrips));
        print("move_wrong", m.wrong);
        print("move_timeouts", m.timeouts);
    }

    // Peak memory of one capture above what was resident before it, here and in the server.
    {
        const Process me = self(), server = xServer();
        std::vector<double> peaks, serverPeaks;
        for (int i = 0; i < 3; ++i) {
            malloc_trim(0);
            const qint64 before = me.resetPeak();
            const qint64 serverBefore = server.resetPeak();
            runCapture();
            settle();
            peaks.push_back(double(me.kib("VmHWM") - before));
            if (server.valid())
                serverPeaks.push_back(double(server.kib("VmHWM") - serverBefore));
        }
        print("capture_peak_frames", median(peaks) * 1024.0 / double(frameBytes));
        print("server_peak_frames",
              server.valid() ? median(serverPeaks) * 1024.0 / double(frameBytes) : -1);
        malloc_trim(0);
        const qint64 before = me.resetPeak();
        {
            const QPixmap grabbed = qtGrab();
        }
        print("qt_grab_peak_frames",
              double(me.kib("VmHWM") - before) * 1024.0 / double(frameBytes));
    }

    // Many captures in a row: nothing may grow after the first.
    {
        const Process me = self(), server = xServer();
        // What a capture could leave behind; the heap in use tells a leak from memory merely
        // kept by the allocator.
        struct Footprint
        {
            qint64 rss, serverRss;
            size_t heap;
            int xResources;
            QByteArray xKinds;
        };
        const auto footprint = [&] {
            malloc_trim(0);
            Footprint f {me.kib("VmRSS"), server.kib("VmRSS"), mallinfo2().uordblks, 0, {}};
            f.xResources = xResources(&f.xKinds);
            return f;
        };
        runCapture();
        settle();
        const Footprint first = footprint();
        for (int i = 1; i < leakRuns; ++i) {
            runCapture();
            settle();
        }
        const Footprint last = footprint();
        print("leak_runs", leakRuns);
        print("rss_first_kib", double(first.rss));
        print("rss_last_kib", double(last.rss));
        print("heap_first_kib", double(first.heap) / 1024.0);
        print("heap_last_kib", double(last.heap) / 1024.0);
        print("server_rss_first_kib", double(first.serverRss));
        print("server_rss_last_kib", double(last.serverRss));
        print("x_resources_first", first.xResources);
        print("x_resources_last", last.xResources);
        std::printf("x_resources_first_kinds %s\nx_resources_last_kinds %s\n",
                    first.xKinds.constData(), last.xKinds.constData());
    }
    printLoad("load_after");
    xcb_disconnect(bare.c);
    return 0;
}

// Capture benchmark: on the X display it is started on, the time from the capture command to
// the overlay showing the frozen picture, the time of one pointer-move readout and the peak
// memory during a capture, each beside baselines measured in the same run: a plain memcpy of
// one frame of the screen and Qt's own screen grab. Also 200 captures in a row, for growth of
// the process's memory and of its X resources (through xrestop, when installed).
//
//   capture_bench [--runs N] [--leak-runs N]
//
// Prints "key value" lines; bench/run_capture_bench.sh turns them into ratios.

#include "capture/frmcapture.h"
#include "platform/frozenscreen.h"
#include "platform/screenpixmap.h"
#include "platform/screensnapshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

const QRect ToolPictureRect(180, 60, 33, 17);
const QRect SBarRect(20, 240, 250, 20);

// Vertical stripes of colour on the root window, for the readout: clear of the swatch and
// the labels, each a colour of its own.
constexpr int Stripes = 200;
constexpr int StripeWidth = 4;
constexpr int StripeY = 120;

void paintRootStripes()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *c = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);
    for (int i = 0; i < Stripes; ++i) {
        const quint32 pixel = quint32(i) << 16 | quint32(255 - i) << 8 | quint32(i * 7 % 256);
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t r = {qint16(i * StripeWidth), StripeY - 10, StripeWidth, 20};
        xcb_poly_fill_rectangle(c, screen->root, gc, 1, &r);
    }
    xcb_free_gc(c, gc);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Waits until the X server has handled everything sent so far.
void syncServer()
{
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t *c = x11->connection();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

qint64 statusKiB(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Returns freed memory to the system and starts a fresh peak; the resident size now.
qint64 resetPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    return statusKiB("VmRSS");
}

// This client's X resources as xrestop counts them (windows, pixmaps, GCs, cursors ... and
// the ones it has no name for), or -1 without xrestop. The client is found by its resource
// base, which is the same on every connection-wide id it makes.
int xResources(QByteArray *detail = nullptr)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return -1;
    const quint32 base = xcb_get_setup(x11->connection())->resource_id_base;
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

// One capture command as the main window runs it: the overlay is made, loads (grabs) and
// shows itself; onShown runs once its frozen picture has reached the screen, then it closes.
// Returns the milliseconds from the command to the picture on the screen. With the picture in
// this process that is the first paint, flushed; with it on the X server (the window's
// background, which the server draws before it reports the window exposed), the first
// exposure.
double runCapture(const std::function<QImage()> &snapshot,
                  const std::function<void(frmCapture &)> &onShown = {})
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<FrozenScreen> frozen
        = snapshot ? FrozenScreen::fromImage(snapshot()) : FrozenScreen::create();
    frozen->take();
    frmCapture overlay(ToolPictureRect, SBarRect, std::move(frozen));
    double shownMs = -1;

    struct FirstPaint : QObject
    {
        std::function<void()> then;
        frmCapture *overlay = nullptr;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (!then)
                return false;
            if (overlay->snapshot().isNull()) {
                if (event->type() == QEvent::Expose && watched == overlay->windowHandle()
                    && overlay->windowHandle()->isExposed())
                    QTimer::singleShot(0, this, std::exchange(then, {}));
            } else if (event->type() == QEvent::Paint && watched == overlay) {
                // The paint is flushed to the window right after this event; look once it is.
                QTimer::singleShot(0, this, std::exchange(then, {}));
            }
            return false;
        }
    } firstPaint;
    firstPaint.overlay = &overlay;
    firstPaint.then = [&] {
        syncServer();
        shownMs = msSince(timer);
        if (onShown)
            onShown(overlay);
        overlay.close();
    };
    // The overlay's window is made in its load step: watch everything.
    qApp->installEventFilter(&firstPaint);
    QTimer::singleShot(10000, &overlay, [&] { overlay.close(); });
    overlay.exec();
    qApp->removeEventFilter(&firstPaint);
    return shownMs;
}

void print(const char *key, double value)
{
    std::printf("%s %.6f\n", key, value);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 15;
    int leakRuns = 200;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--leak-runs"))
            leakRuns = args.at(i + 1).toInt();
    }

    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize device = (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
    const size_t frameBytes = size_t(device.width()) * size_t(device.height()) * 4;
    std::printf("screen %dx%d\n", device.width(), device.height());
    print("frame_mib", double(frameBytes) / (1024.0 * 1024.0));
    {
        ScreenSnapshot probe;
        std::printf("method %s\n",
                    ScreenPixmap::available()                                    ? "server-pixmap"
                        : probe.method() == ScreenSnapshot::Method::SharedMemory ? "shared-memory"
                                                                                 : "qt-grab");
    }
    const auto shmImage = [] {
        return ScreenSnapshot::grab();
    };

    // Warm-up: the first capture loads fonts, the pointer picture and the window's pieces.
    runCapture({});
    runCapture([screen] { return screen->grabWindow(0).toImage(); });

    // Baselines, interleaved with the measured captures so that all see the same machine.
    std::vector<double> memcpyMs, freshMemcpyMs, qtGrabMs, shmGrabMs, pixmapCopyMs, captureMs,
        shmCaptureMs, qtCaptureMs;
    {
        std::vector<unsigned char> from(frameBytes, 1), to(frameBytes, 2);
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            std::memcpy(to.data(), from.data(), frameBytes);
            memcpyMs.push_back(msSince(t));
            if (to[frameBytes / 2] != 1)
                return 1;
            from[i % frameBytes] = 1; // keep the copy from being optimised away

            // The same copy into memory never touched before: what any fresh frame costs on a
            // machine where first touches of pages are dear.
            t.start();
            void *fresh = mmap(nullptr, frameBytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (fresh == MAP_FAILED)
                return 1;
            std::memcpy(fresh, from.data(), frameBytes);
            freshMemcpyMs.push_back(msSince(t));
            const bool copied = static_cast<unsigned char *>(fresh)[frameBytes / 2] == 1;
            munmap(fresh, frameBytes);
            if (!copied)
                return 1;

            t.start();
            const QPixmap grabbed = screen->grabWindow(0);
            qtGrabMs.push_back(msSince(t));

            t.start();
            const QImage shm = ScreenSnapshot::grab();
            shmGrabMs.push_back(msSince(t));

            t.start();
            {
                ScreenPixmap frozen;
                frozen.copyScreen();
            }
            syncServer();
            pixmapCopyMs.push_back(msSince(t));

            captureMs.push_back(runCapture({}));
            shmCaptureMs.push_back(runCapture(shmImage));
            qtCaptureMs.push_back(runCapture([screen] { return screen->grabWindow(0).toImage(); }));
        }
    }
    print("memcpy_ms", median(memcpyMs));
    print("fresh_memcpy_ms", median(freshMemcpyMs));
    print("qt_grab_ms", median(qtGrabMs));
    print("shm_grab_ms", median(shmGrabMs));
    print("pixmap_copy_ms", median(pixmapCopyMs));
    print("capture_ms", median(captureMs));
    print("shm_capture_ms", median(shmCaptureMs));
    print("qt_capture_ms", median(qtCaptureMs));

    // One pointer move: the handler alone, and the handler with the swatch and labels
    // repainted (as the event loop does it) and on the screen; for the picture on the server
    // and for one in this process. Every move lands on another stripe of colour, so that
    // every move changes what the swatch and labels show (painted afresh for each capture:
    // an overlay closing over the root leaves only the root's background behind).
    auto readout = [&](const std::function<QImage()> &snapshot, const char *handlerKey,
                       const char *shownKey) {
        paintRootStripes();
        std::vector<double> moveMs, moveShownMs;
        struct PaintCounter : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        constexpr int Moves = 1000;
        runCapture(snapshot, [&](frmCapture &overlay) {
            for (QWidget *w : {static_cast<QWidget *>(overlay.PicCapture()),
                               static_cast<QWidget *>(overlay.labRGB()),
                               static_cast<QWidget *>(overlay.labHEX())})
                w->installEventFilter(&counter);
            for (int i = 0; i < Moves; ++i) {
                const QPointF at(StripeWidth / 2 + StripeWidth * (i % Stripes), StripeY);
                QMouseEvent move(QEvent::MouseMove, at, overlay.mapToGlobal(at), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QElapsedTimer t;
                t.start();
                QCoreApplication::sendEvent(&overlay, &move);
                moveMs.push_back(msSince(t));
                QCoreApplication::processEvents();
                syncServer();
                moveShownMs.push_back(msSince(t));
            }
        });
        print(handlerKey, median(moveMs));
        print(shownKey, median(moveShownMs));
        // Three, if each move repainted exactly the swatch and the two labels.
        std::printf("%s_paints_per_move %.2f\n", handlerKey, double(counter.paints) / Moves);
    };
    readout({}, "move_ms", "move_shown_ms");
    readout(shmImage, "shm_move_ms", "shm_move_shown_ms");

    // Peak memory of one capture above what was resident before it, for each path.
    auto peakKiB = [&](const std::function<QImage()> &snapshot) {
        std::vector<double> peaks;
        for (int i = 0; i < 3; ++i) {
            const qint64 before = resetPeak();
            runCapture(snapshot);
            peaks.push_back(double(statusKiB("VmHWM") - before));
        }
        return median(peaks) * 1024.0 / double(frameBytes);
    };
    print("capture_peak_frames", peakKiB({}));
    print("shm_capture_peak_frames", peakKiB(shmImage));
    print("qt_capture_peak_frames", peakKiB([screen] { return screen->grabWindow(0).toImage(); }));
    {
        const qint64 before = resetPeak();
        {
            const QPixmap grabbed = screen->grabWindow(0);
        }
        print("qt_grab_peak_frames",
              double(statusKiB("VmHWM") - before) * 1024.0 / double(frameBytes));
    }

    // Many captures in a row: nothing may grow after the first.
    runCapture({});
    malloc_trim(0);
    const qint64 rssFirst = statusKiB("VmRSS");
    QByteArray xFirstDetail, xLastDetail;
    const int xFirst = xResources(&xFirstDetail);
    for (int i = 1; i < leakRuns; ++i)
        runCapture({});
    malloc_trim(0);
    const qint64 rssLast = statusKiB("VmRSS");
    const int xLast = xResources(&xLastDetail);
    print("leak_runs", leakRuns);
    print("rss_first_kib", double(rssFirst));
    print("rss_last_kib", double(rssLast));
    print("x_resources_first", xFirst);
    print("x_resources_last", xLast);
    std::printf("x_resources_first_kinds %s\nx_resources_last_kinds %s\n", xFirstDetail.constData(),
                xLastDetail.constData());
    return 0;
}

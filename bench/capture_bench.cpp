// Capture benchmark: what a person sees of a screen pick, measured from outside the program, on
// the X display it is started on (run_capture_bench.sh gives it Xvfb and openbox, and a
// compositing manager when asked):
//
//  - each program given (the build to measure and, say, a baseline build) is started afresh in
//    sessions taken in turn; in each, picks are started as a person starts them (the menu
//    opened with Alt+E and the command chosen with Return, or a click on the toolbar's pipette
//    button), through XTest, and timed from that key or click until the frozen picture and the
//    readout are on the screen, read back from the server on a connection of this process
//    whenever the server reports drawing there (or, with --reader poll, every 50 µs);
//    Escape ends each pick. The first and second pick of each session are reported apart;
//  - each pick beside one frame copied into fresh memory (mmap + memcpy: the server must
//    allocate and fill a frame too) and the bare X requests that freeze and show a frame
//    (pixmap, copy, window, map) on a connection of this process, in the same run;
//  - pointer moves: the real pointer warped onto stripes of colour, until the readout on the
//    screen shows each;
//  - with the program's libxcb counted (bench/xcb_reply_counter.c preloaded into it, its file
//    in XCB_REPLY_COUNTER_FILE), the round trips and requests of each pick and each move;
//  - the X server's peak memory during a pick, and the program's and the server's memory after
//    many picks against after the first ones;
//  - how long the program, the server and this reader waited for a core during each pick
//    (their run queue time): what a busy machine adds to the tail.
//
//   capture_bench --program EXE [--program EXE ...] --area-height H --swatch X,Y
//                 --text X,Y,W,H --pipette X,Y [--route menu|toolbar] [--sessions N]
//                 [--picks N] [--moves N] [--leak-picks N] [--counter SO]
//                 [--reader damage|poll] [--samples yes]
//
// The places are in pixels from the top-left corner of the window's client area below its
// menu bar (the swatch's middle, the first status text's box, the pipette button). Prints
// "key value" lines; bench/run_capture_bench.sh turns them into ratios. --samples yes adds
// each pick's time, its wait for a core and its yardsticks on the standard error, to tell
// where a tail comes from.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

using Rgb = uint32_t;

xcb_connection_t *c = nullptr;
const xcb_screen_t *screen = nullptr;

void sync()
{
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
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

// Named series of numbers, printed as median and 95th percentile.
struct Series
{
    std::map<std::string, std::vector<double>> all;
    void add(const std::string &name, double value) { all[name].push_back(value); }
    void print() const
    {
        for (const auto &[name, values] : all) {
            std::printf("%s %.6f\n", name.c_str(), median(values));
            std::printf("%s_p95 %.6f\n", name.c_str(), percentile(values, 0.95));
            std::printf("%s_n %zu\n", name.c_str(), values.size());
        }
    }
};

xcb_atom_t atom(const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

// ---- Input, as XTest sends it ---------------------------------------------------------------

std::map<uint32_t, xcb_keycode_t> keycodes;

void loadKeycodes()
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr));
    if (!reply)
        return;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int per = reply->keysyms_per_keycode;
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < per; ++i) {
            if (const uint32_t sym = syms[k * per + i]; sym && !keycodes.count(sym))
                keycodes[sym] = xcb_keycode_t(setup->min_keycode + k);
        }
    }
}

constexpr uint32_t KeyReturn = 0xff0d, KeyEscape = 0xff1b, KeyAltL = 0xffe9, KeyE = 0x65;

void fake(uint8_t type, uint8_t detail, int x = 0, int y = 0)
{
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, screen->root, int16_t(x), int16_t(y), 0);
}

void fakeKey(uint32_t sym, bool press)
{
    fake(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycodes[sym]);
}

void tap(uint32_t sym)
{
    fakeKey(sym, true);
    fakeKey(sym, false);
    xcb_flush(c);
}

void pointerTo(const QPoint &at)
{
    fake(XCB_MOTION_NOTIFY, 0, at.x(), at.y());
    xcb_flush(c);
}

// ---- The screen, read back ------------------------------------------------------------------

Rgb rootPixel(const QPoint &at)
{
    const Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                          int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u),
                            nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < 4)
        return 0;
    uint32_t value;
    std::memcpy(&value, xcb_get_image_data(reply.get()), 4);
    return value & 0xFFFFFF;
}

// What the readout's places show: the swatch's middle pixel, and whether the first status
// text's box is one colour (no text in it). Both read in one round trip.
struct Look
{
    Rgb swatch = 0;
    bool textless = false;
};

Look look(const QPoint &swatch, const QRect &text)
{
    const auto swatchCookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                            int16_t(swatch.x()), int16_t(swatch.y()), 1, 1, ~0u);
    const auto textCookie
        = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(text.x()),
                        int16_t(text.y()), uint16_t(text.width()), uint16_t(text.height()), ~0u);
    Look seen;
    const Reply<xcb_get_image_reply_t> s(xcb_get_image_reply(c, swatchCookie, nullptr));
    const Reply<xcb_get_image_reply_t> t(xcb_get_image_reply(c, textCookie, nullptr));
    if (s && xcb_get_image_data_length(s.get()) >= 4) {
        uint32_t value;
        std::memcpy(&value, xcb_get_image_data(s.get()), 4);
        seen.swatch = value & 0xFFFFFF;
    }
    if (t) {
        const auto *p = reinterpret_cast<const uint32_t *>(xcb_get_image_data(t.get()));
        const int n = xcb_get_image_data_length(t.get()) / 4;
        seen.textless = n > 0 && std::all_of(p, p + n, [first = p[0] & 0xFFFFFF](uint32_t v) {
                            return (v & 0xFFFFFF) == first;
                        });
    }
    return seen;
}

// How the reader learns that the screen changed. Polling the root with GetImage every 50 µs
// read it 10 to 24 times a pick, requests that the single-threaded X server serves between
// the program's own, and kept a core of this process busy; instead the reader waits for the
// server's damage reports on the root (as screen-sharing tools do) and reads again only when
// something was drawn over the places it checks: about 5 reads a pick.
xcb_damage_damage_t rootDamage = 0;
uint8_t damageEvent = 0;
bool polling = false;
int reads = 0;

void watchDamage()
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!extension || !extension->present)
        return;
    const Reply<xcb_damage_query_version_reply_t> version(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!version)
        return;
    damageEvent = extension->first_event;
    rootDamage = xcb_generate_id(c);
    xcb_damage_create(c, rootDamage, screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    sync();
}

// Waits until the server reports drawing that meets one of the areas, or the deadline; the
// other events (a menu's mapping) are kept for their own waits.
std::vector<xcb_generic_event_t *> keptEvents;

bool waitDamage(const std::vector<QRect> &areas, const QElapsedTimer &since, int timeoutMs)
{
    const int fd = xcb_get_file_descriptor(c);
    while (true) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == damageEvent + XCB_DAMAGE_NOTIFY) {
                const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(e);
                const QRect area(notify->area.x, notify->area.y, notify->area.width,
                                 notify->area.height);
                std::free(e);
                if (std::any_of(areas.begin(), areas.end(),
                                [&](const QRect &a) { return a.intersects(area); }))
                    return true;
                continue;
            }
            keptEvents.push_back(e);
        }
        const qint64 left = timeoutMs - since.elapsed();
        if (left <= 0 || xcb_connection_has_error(c))
            return false;
        pollfd p = {fd, POLLIN, 0};
        ::poll(&p, 1, int(std::min<qint64>(left, 100)));
    }
}

// Reads until done() or timeoutMs; false on the timeout. done() reads the areas given.
bool readUntil(const std::function<bool()> &done, const std::vector<QRect> &areas,
               int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (true) {
        ++reads;
        if (done())
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        if (polling || !rootDamage) {
            QThread::usleep(50);
            continue;
        }
        // Drain what drew before the read: the read saw it. Then wait for the next drawing
        // there; a drawing reported between the read and the wait is in the queue already.
        if (!waitDamage(areas, t, timeoutMs))
            return done();
    }
}

// The events kept by a wait for damage first, then the connection's.
xcb_generic_event_t *nextEvent()
{
    if (!keptEvents.empty()) {
        xcb_generic_event_t *e = keptEvents.front();
        keptEvents.erase(keptEvents.begin());
        return e;
    }
    return xcb_poll_for_event(c);
}

// Waits for the next MapNotify of an override-redirect window (a menu) on the root.
bool waitPopupMapped(int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        while (xcb_generic_event_t *e = nextEvent()) {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(e);
            const bool popup
                = (e->response_type & 0x7f) == XCB_MAP_NOTIFY && map->override_redirect;
            std::free(e);
            if (popup)
                return true;
        }
        QThread::usleep(200);
    }
    return false;
}

void dropEvents()
{
    while (xcb_generic_event_t *e = nextEvent())
        std::free(e);
}

// ---- The program's own counts ---------------------------------------------------------------

// The preloaded counter's file: the program's reply waits and its last request's number.
struct Counter
{
    QString path;
    volatile const int64_t *values = nullptr;

    bool open(const QString &file)
    {
        path = file;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(QByteArray(16, '\0'));
        f.close();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        void *map = mmap(nullptr, 16, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED)
            return false;
        values = static_cast<volatile const int64_t *>(map);
        return true;
    }
    std::pair<int64_t, int64_t> now() const
    {
        return values ? std::pair<int64_t, int64_t>(values[0], values[1])
                      : std::pair<int64_t, int64_t>(-1, -1);
    }
};

qint64 statusKiB(qint64 pid, const char *field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// How long a process's main thread has waited for a core, in all: what a busy machine adds to
// a pick, beside what the program and the server do.
double runQueueMs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(1).toDouble() / 1e6;
}

qint64 resetPeak(qint64 pid)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    return statusKiB(pid, "VmRSS");
}

qint64 serverPid = 0;
int startPriority = 0;

// ---- The program --------------------------------------------------------------------------

struct Places
{
    int areaHeight = 0;
    QPoint swatch, pipette;
    QRect text;
};

class Session
{
public:
    Session(const QString &program, const QString &folder, const QString &counterLibrary,
            Counter &counter)
        : m_counter(counter)
    {
        // A copy in a folder of its own, as the program is installed by hand: its settings
        // file beside it, kept from one session to the next (the window stays where it was).
        const QString exe = folder + QStringLiteral("/dapplewick");
        if (!QFile::exists(exe))
            QFile::copy(program, exe);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!counterLibrary.isEmpty()) {
            env.insert(QStringLiteral("LD_PRELOAD"), counterLibrary);
            env.insert(QStringLiteral("XCB_REPLY_COUNTER_FILE"), counter.path);
        }
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // At the priority this reader was started with, not the one it raised itself to.
        m_process.setChildProcessModifier([] { setpriority(PRIO_PROCESS, 0, startPriority); });
        m_process.start(exe, {});
        m_process.waitForStarted(5000);
    }
    ~Session()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    qint64 pid() const { return m_process.processId(); }

    // The window's client area, once the window manager has it on the screen.
    bool findWindow(const Places &places)
    {
        const xcb_atom_t clients = atom("_NET_CLIENT_LIST"), wmPid = atom("_NET_WM_PID");
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            for (const uint32_t window : cardinals(screen->root, clients, XCB_ATOM_WINDOW)) {
                const std::vector<uint32_t> owner = cardinals(window, wmPid, XCB_ATOM_CARDINAL);
                if (owner.empty() || owner[0] != uint32_t(pid()))
                    continue;
                const Reply<xcb_get_geometry_reply_t> geometry(
                    xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
                const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
                    c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr));
                if (!geometry || !at)
                    continue;
                m_area = QPoint(at->dst_x, at->dst_y + geometry->height - places.areaHeight);
                m_swatch = m_area + places.swatch;
                m_text = places.text.translated(m_area);
                m_pipette = m_area + places.pipette;
                // Drawn: the status text is there.
                return readUntil([this] { return !look(m_swatch, m_text).textless; }, readout(),
                                 5000);
            }
            QThread::msleep(20);
        }
        return false;
    }

    QPoint areaOrigin() const { return m_area; }

    // The places a look reads.
    std::vector<QRect> readout() const { return {QRect(m_swatch, QSize(1, 1)), m_text}; }

    // The colour the window shows, while no pick is open.
    void noteColour() { m_colour = look(m_swatch, m_text).swatch; }

    bool pickShown() const
    {
        const Look seen = look(m_swatch, m_text);
        return seen.textless && seen.swatch != m_colour;
    }
    bool pickGone() const
    {
        const Look seen = look(m_swatch, m_text);
        return !seen.textless && seen.swatch == m_colour;
    }

    struct Pick
    {
        double ms = -1;
        // Until the readout was seen, and until the pick waits for the user.
        double shownRoundTrips = -1, shownRequests = -1;
        double roundTrips = -1, requests = -1;
        // The reader's own reads of the screen until it saw the readout.
        int reads = 0;
        // The time the program, the server and this reader waited for a core meanwhile.
        double queuedMs = 0, queuedReaderMs = 0;
    };

    // One pick, from the key or click that starts it until the picture and the readout are
    // on the screen; then Escape ends it.
    Pick pick(bool fromMenu)
    {
        Pick result;
        dropEvents();
        if (fromMenu) {
            pointerTo(QPoint(5, 5));
            fakeKey(KeyAltL, true);
            tap(KeyE);
            fakeKey(KeyAltL, false);
            xcb_flush(c);
            if (!waitPopupMapped())
                return result;
            // As a person would: the menu fully drawn and the program idle before the key.
            QThread::msleep(60);
        } else {
            pointerTo(m_pipette);
            QThread::msleep(30);
            fake(XCB_BUTTON_PRESS, 1, m_pipette.x(), m_pipette.y());
            xcb_flush(c);
            QThread::msleep(30);
        }
        sync();
        const double queuedProgram = runQueueMs(pid()), queuedServer = runQueueMs(serverPid),
                     queuedReader = runQueueMs(getpid());
        const auto before = m_counter.now();
        const int readsBefore = reads;
        QElapsedTimer t;
        t.start();
        if (fromMenu) {
            tap(KeyReturn);
        } else {
            fake(XCB_BUTTON_RELEASE, 1, m_pipette.x(), m_pipette.y());
            xcb_flush(c);
        }
        if (!readUntil([this] { return pickShown(); }, readout()))
            return result;
        result.ms = msSince(t);
        result.reads = reads - readsBefore;
        result.queuedReaderMs = runQueueMs(getpid()) - queuedReader;
        result.queuedMs = runQueueMs(pid()) - queuedProgram + runQueueMs(serverPid) - queuedServer
            + result.queuedReaderMs;
        const auto shown = m_counter.now();
        // What the pick does before it waits for the user (its grabs) counts too.
        QThread::msleep(20);
        const auto after = m_counter.now();
        if (before.first >= 0) {
            result.shownRoundTrips = double(shown.first - before.first);
            result.shownRequests = double(shown.second - before.second);
            result.roundTrips = double(after.first - before.first);
            result.requests = double(after.second - before.second);
        }
        return result;
    }

    bool endPick()
    {
        tap(KeyEscape);
        const bool gone = readUntil([this] { return pickGone(); }, readout());
        // The program idle again, as between a person's picks.
        QThread::msleep(40);
        return gone;
    }

    // Pointer moves over the stripes, inside one pick: warp until the swatch shows the stripe.
    void moves(int count, Series &s, const std::string &prefix,
               const std::function<QPoint(int)> &stripeAt,
               const std::function<Rgb(int)> &stripeColour)
    {
        int wrong = 0;
        for (int i = 0; i < count; ++i) {
            const QPoint at = stripeAt(i);
            const Rgb expected = stripeColour(i);
            sync();
            const auto before = m_counter.now();
            QElapsedTimer t;
            t.start();
            xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, int16_t(at.x()),
                             int16_t(at.y()));
            xcb_flush(c);
            const bool shown = readUntil([&] { return rootPixel(m_swatch) == expected; },
                                         {QRect(m_swatch, QSize(1, 1))}, 1000);
            const double ms = msSince(t);
            QThread::usleep(500);
            const auto after = m_counter.now();
            wrong += !shown;
            if (!shown)
                continue;
            s.add(prefix + "move_ms", ms);
            if (before.first >= 0) {
                s.add(prefix + "move_round_trips", double(after.first - before.first));
                s.add(prefix + "move_requests", double(after.second - before.second));
            }
        }
        s.add(prefix + "move_wrong", wrong);
    }

private:
    Counter &m_counter;
    QProcess m_process;
    QPoint m_area, m_swatch, m_pipette;
    QRect m_text;
    Rgb m_colour = 0;
};

// ---- The bare requests, on this connection ------------------------------------------------

// Waits for the last exposure of window w (the server paints the background before it sends
// it).
bool waitExposed(xcb_window_t w)
{
    xcb_flush(c);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            const auto *expose = reinterpret_cast<const xcb_expose_event_t *>(e);
            const bool done = (e->response_type & 0x7f) == XCB_EXPOSE && expose->window == w
                && expose->count == 0;
            std::free(e);
            if (done)
                return true;
        }
        QThread::usleep(20);
    }
    return false;
}

// The requests that freeze and show a frame, nothing else: pixmap and context, the copy of
// the root (windows included), an unmanaged window over it with the picture as its
// background, mapped until the server has painted it.
double bareCapture()
{
    const uint16_t w = screen->width_in_pixels, h = screen->height_in_pixels;
    QElapsedTimer t;
    t.start();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, w, h);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t gcValues[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(c, gc, pixmap, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    xcb_copy_area(c, screen->root, pixmap, gc, 0, 0, 0, 0, w, h);
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {pixmap, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window);
    waitExposed(window);
    sync();
    const double ms = msSince(t);
    xcb_destroy_window(c, window);
    xcb_free_pixmap(c, pixmap);
    xcb_free_gc(c, gc);
    sync();
    return ms;
}

// One frame copied into memory never touched before, as a new pixmap is.
double freshCopy(const std::vector<unsigned char> &from)
{
    QElapsedTimer t;
    t.start();
    void *fresh
        = mmap(nullptr, from.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED)
        return -1;
    std::memcpy(fresh, from.data(), from.size());
    const double ms = msSince(t);
    const bool copied
        = static_cast<unsigned char *>(fresh)[from.size() / 2] == from[from.size() / 2];
    munmap(fresh, from.size());
    return copied ? ms : -1;
}

// Vertical stripes of colour on the root window, for the moves: clear of the window.
constexpr int Stripes = 100;
constexpr int StripeWidth = 4;
constexpr int StripeY = 60;

Rgb stripeColour(int i)
{
    return Rgb(i * 2) << 16 | Rgb(255 - i) << 8 | Rgb(i * 7 % 256);
}

void paintStripes()
{
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);
    for (int i = 0; i < Stripes; ++i) {
        const uint32_t pixel = stripeColour(i);
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t r = {int16_t(i * StripeWidth), StripeY - 10, StripeWidth, 20};
        xcb_poly_fill_rectangle(c, screen->root, gc, 1, &r);
    }
    xcb_free_gc(c, gc);
    sync();
}

QPoint parsePoint(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    return QPoint(parts.value(0).toInt(), parts.value(1).toInt());
}

} // namespace

int main(int argc, char **argv)
{
    QStringList programs;
    Places places;
    QString route = QStringLiteral("menu"), counterLibrary;
    int sessions = 7, picks = 4, moves = 100, leakPicks = 60;
    bool samples = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (name == QLatin1String("--program"))
            programs << QFileInfo(value).absoluteFilePath();
        else if (name == QLatin1String("--area-height"))
            places.areaHeight = value.toInt();
        else if (name == QLatin1String("--swatch"))
            places.swatch = parsePoint(value);
        else if (name == QLatin1String("--pipette"))
            places.pipette = parsePoint(value);
        else if (name == QLatin1String("--text")) {
            const QStringList p = value.split(QLatin1Char(','));
            places.text = QRect(p.value(0).toInt(), p.value(1).toInt(), p.value(2).toInt(),
                                p.value(3).toInt());
        } else if (name == QLatin1String("--route"))
            route = value;
        else if (name == QLatin1String("--sessions"))
            sessions = value.toInt();
        else if (name == QLatin1String("--picks"))
            picks = value.toInt();
        else if (name == QLatin1String("--moves"))
            moves = value.toInt();
        else if (name == QLatin1String("--leak-picks"))
            leakPicks = value.toInt();
        else if (name == QLatin1String("--samples"))
            samples = value == QLatin1String("yes");
        else if (name == QLatin1String("--reader"))
            polling = value == QLatin1String("poll");
        else if (name == QLatin1String("--counter"))
            counterLibrary = QFileInfo(value).absoluteFilePath();
    }
    if (programs.isEmpty() || places.areaHeight <= 0 || places.text.isEmpty()) {
        std::fprintf(stderr,
                     "usage: capture_bench --program EXE ... --area-height H --swatch X,Y"
                     " --text X,Y,W,H --pipette X,Y [--route menu|toolbar]"
                     " [--sessions N] [--picks N] [--moves N] [--leak-picks N]"
                     " [--counter SO] [--reader damage|poll] [--samples yes]\n");
        return 2;
    }
    const bool fromMenu = route == QLatin1String("menu");

    // The reader's own waits for a core lengthen the picks it times though the screen shows
    // them already (a loaded run: up to 3 ms of a pick's tail): where allowed, it goes before
    // the load, which leaves the program and the server where a person's machine has them.
    // The programs started later keep the usual priority.
    startPriority = getpriority(PRIO_PROCESS, 0);
    const bool raised = setpriority(PRIO_PROCESS, 0, startPriority - 10) == 0;
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    loadKeycodes();
    if (!polling)
        watchDamage();
    std::printf("reader %s\n", rootDamage ? "damage" : "poll");
    const size_t frameBytes = size_t(screen->width_in_pixels) * screen->height_in_pixels * 4;
    std::printf("screen %dx%d\n", screen->width_in_pixels, screen->height_in_pixels);
    std::printf("frame_mib %.3f\n", double(frameBytes) / (1024.0 * 1024.0));
    std::printf("route %s\n", qPrintable(route));
    std::printf("reader_raised %d\n", raised ? 1 : 0);
    const auto load = [] {
        QFile loadavg(QStringLiteral("/proc/loadavg"));
        return loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().split(' ').value(0).toDouble()
                                                 : -1.0;
    };
    std::printf("load_before %.2f\n", load());
    serverPid = qEnvironmentVariableIntValue("CAPTURE_BENCH_SERVER_PID");

    QTemporaryDir work;
    std::vector<std::unique_ptr<QDir>> folders;
    for (qsizetype p = 0; p < programs.size(); ++p) {
        const QString folder = work.path() + QStringLiteral("/program%1").arg(p);
        QDir().mkpath(folder);
        folders.push_back(std::make_unique<QDir>(folder));
    }
    Counter counter;
    if (!counterLibrary.isEmpty() && !counter.open(work.path() + QStringLiteral("/counts")))
        counterLibrary.clear();

    const std::vector<unsigned char> frame(frameBytes, 1);
    Series s;
    int failures = 0;
    // Sessions of the programs in turn, so that all meet the same machine.
    for (int round = 0; round < sessions; ++round) {
        for (qsizetype p = 0; p < programs.size(); ++p) {
            const std::string prefix = "p" + std::to_string(p) + "_";
            Session session(programs[p], folders[size_t(p)]->path(), counterLibrary, counter);
            if (!session.findWindow(places)) {
                std::fprintf(stderr, "capture_bench: no window of %s\n", qPrintable(programs[p]));
                ++failures;
                continue;
            }
            session.noteColour();
            // Idle after the first paint, as before a person's first pick.
            QThread::msleep(700);
            for (int i = 0; i < picks + 2; ++i) {
                const bool measureMoves = round == 0 && i == 0 && moves > 0;
                // The root's own drawing goes whenever a window over it is unmapped.
                if (measureMoves)
                    paintStripes();
                const qint64 serverBefore = serverPid > 0 ? resetPeak(serverPid) : -1;
                const Session::Pick pick = session.pick(fromMenu);
                if (pick.ms < 0) {
                    std::fprintf(stderr, "capture_bench: pick %d of %s not shown\n", i,
                                 qPrintable(programs[p]));
                    ++failures;
                    session.endPick();
                    continue;
                }
                const std::string name = i == 0 ? "first_" : i == 1 ? "second_" : "";
                s.add(prefix + name + "pick_ms", pick.ms);
                s.add(prefix + name + "pick_reads", pick.reads);
                s.add(prefix + name + "pick_queued_ms", pick.queuedMs);
                if (pick.roundTrips >= 0) {
                    s.add(prefix + name + "pick_round_trips", pick.roundTrips);
                    s.add(prefix + name + "pick_requests", pick.requests);
                    s.add(prefix + name + "shown_round_trips", pick.shownRoundTrips);
                    s.add(prefix + name + "shown_requests", pick.shownRequests);
                }
                if (serverBefore >= 0)
                    s.add(prefix + "server_peak_frames",
                          double(statusKiB(serverPid, "VmHWM") - serverBefore) * 1024.0
                              / double(frameBytes));
                if (measureMoves)
                    session.moves(
                        moves, s, prefix,
                        [](int k) {
                            return QPoint(StripeWidth / 2 + StripeWidth * (k % Stripes), StripeY);
                        },
                        [](int k) { return stripeColour(k % Stripes); });
                if (!session.endPick())
                    ++failures;
                // The yardsticks beside each pick.
                const double fresh = freshCopy(frame), bare = bareCapture();
                s.add("fresh_memcpy_ms", fresh);
                s.add("bare_capture_ms", bare);
                if (samples)
                    std::fprintf(stderr, "sample %s %d %d %.3f %.3f %.3f %.3f %.3f\n",
                                 prefix.c_str(), round, i, pick.ms, pick.queuedMs,
                                 pick.queuedReaderMs, fresh, bare);
            }
            // Many picks in a row in the last round: nothing may grow after the first ones.
            if (round == sessions - 1 && leakPicks > 0) {
                const qint64 rssFirst = statusKiB(session.pid(), "VmRSS");
                const qint64 serverFirst = serverPid > 0 ? statusKiB(serverPid, "VmRSS") : -1;
                for (int i = 0; i < leakPicks; ++i) {
                    session.pick(fromMenu);
                    session.endPick();
                }
                const auto kib = [&](const char *key, qint64 value) {
                    std::printf("%s%s %lld\n", prefix.c_str(), key, static_cast<long long>(value));
                };
                kib("leak_picks", leakPicks);
                kib("rss_first_kib", rssFirst);
                kib("rss_last_kib", statusKiB(session.pid(), "VmRSS"));
                kib("server_rss_first_kib", serverFirst);
                kib("server_rss_last_kib", serverPid > 0 ? statusKiB(serverPid, "VmRSS") : -1);
            }
        }
    }
    s.print();
    std::printf("programs %lld\n", static_cast<long long>(programs.size()));
    std::printf("failures %d\n", failures);
    std::printf("load_after %.2f\n", load());
    xcb_disconnect(c);
    return failures ? 1 : 0;
}

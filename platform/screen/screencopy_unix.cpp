#include "platform/screen/screencopy_p.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>
#include <QImage>

#include <wayland-client.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Screencopy {

namespace {

using Failure = DesktopShot::Failure;

// wl_shm's formats this program reads as they come (little-endian 32-bit pixels).
constexpr uint32_t ShmArgb8888 = 0;
constexpr uint32_t ShmXrgb8888 = 1;
constexpr uint32_t ShmAbgr8888 = 0x34324241;
constexpr uint32_t ShmXbgr8888 = 0x34324258;

std::optional<QImage::Format> imageFormat(uint32_t shmFormat)
{
    switch (shmFormat) {
    case ShmArgb8888:
    case ShmXrgb8888:
        // The screen is opaque: an alpha byte, where there is one, is not read.
        return QImage::Format_RGB32;
    case ShmAbgr8888:
    case ShmXbgr8888:
        return QImage::Format_RGBX8888;
    default:
        return std::nullopt;
    }
}

// A mapping of shared memory that a picture shows; unmapped with the picture's last copy.
struct Mapping
{
    void *address = MAP_FAILED;
    size_t size = 0;
};

void unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    munmap(mapping->address, mapping->size);
    delete mapping;
}

class Connection;

struct Output
{
    Connection *connection = nullptr;
    uint32_t name = 0;
    wl_output *output = nullptr;
    zxdg_output_v1 *xdgOutput = nullptr;
    zwlr_screencopy_frame_v1 *frame = nullptr;
    wl_buffer *buffer = nullptr;
    QPoint logicalPosition;
    QSize logicalSize;
    QImage picture;
    bool yInverted = false;
    enum class State { Idle, Waiting, Ready, Failed } state = State::Idle;

    // The frame of a copy and the picture it fills given back.
    void drop()
    {
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
        if (buffer)
            wl_buffer_destroy(buffer);
        frame = nullptr;
        buffer = nullptr;
        picture = QImage();
        yInverted = false;
        state = State::Idle;
    }
};

// This program's own connection to the compositor, with the globals a copy needs and every
// output's place, kept for the run: each copy then asks only for its frames. Between copies
// it holds no picture and no shared memory.
class Connection
{
public:
    ~Connection() { disconnect(); }

    // Connected, the globals bound and every output's place known; the account of a failure.
    Failure open(const QDeadlineTimer &deadline)
    {
        if (m_display && wl_display_get_error(m_display) != 0)
            disconnect();
        if (m_display)
            return Failure::None;
        // Only the compositor the session names: libwayland would otherwise try wayland-0.
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return Failure::Unsupported;
        m_display = wl_display_connect(nullptr);
        if (!m_display)
            return Failure::Unsupported;
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &RegistryListener, this);
        // The globals, then (asked for as each output is bound) the outputs' places.
        if (!roundtrip(deadline) || !roundtrip(deadline)) {
            disconnect();
            return Failure::NoAnswer;
        }
        if (!m_manager || !m_xdgOutputs || !m_shm) {
            // Nothing to keep it for.
            disconnect();
            return Failure::Unsupported;
        }
        return Failure::None;
    }

    // Asks for a copy of every output, its buffers made as the compositor names them, sent
    // at once; waits for the compositor's answer no longer than the deadline.
    Failure request(const QDeadlineTimer &deadline)
    {
        if (const Failure failure = open(deadline); failure != Failure::None)
            return failure;
        drop();
        // What came meanwhile (outputs added, moved or gone) first.
        if (!dispatch(QDeadlineTimer(0), false)) {
            disconnect();
            return Failure::NoAnswer;
        }
        if (m_outputs.empty())
            return Failure::Unsupported;
        for (const std::unique_ptr<Output> &output : m_outputs) {
            output->frame = zwlr_screencopy_manager_v1_capture_output(m_manager, 0, output->output);
            zwlr_screencopy_frame_v1_add_listener(output->frame, &FrameListener, output.get());
            output->state = Output::State::Waiting;
        }
        // The buffers' events, and the copies into them asked for.
        while (!copying()) {
            if (!dispatch(deadline, true))
                break;
        }
        return Failure::None;
    }

    // The copies asked for, once the compositor has made them.
    DesktopShot finish(const QDeadlineTimer &deadline)
    {
        while (waiting()) {
            if (!dispatch(deadline, true)) {
                const bool broken = wl_display_get_error(m_display) != 0;
                drop();
                if (broken)
                    disconnect();
                return {{}, Failure::NoAnswer};
            }
        }
        DesktopShot shot;
        for (const std::unique_ptr<Output> &output : m_outputs) {
            if (output->state != Output::State::Ready || output->logicalSize.isEmpty()) {
                drop();
                return {{}, Failure::Unreadable};
            }
            // An output turned a quarter (its picture upright, its place on its side) would
            // need turning here; the portal does that.
            const QSizeF scale(qreal(output->picture.width()) / output->logicalSize.width(),
                               qreal(output->picture.height()) / output->logicalSize.height());
            if (std::abs(scale.width() - scale.height()) > 0.02 * scale.width()) {
                drop();
                return {{}, Failure::Unreadable};
            }
            QImage picture = std::move(output->picture);
            if (output->yInverted)
                picture = std::move(picture).mirrored();
            shot.outputs.append(
                {std::move(picture), QRect(output->logicalPosition, output->logicalSize)});
        }
        drop();
        return shot;
    }

    // Every frame asked for, and the memory of its buffer, given back.
    void drop()
    {
        for (const std::unique_ptr<Output> &output : m_outputs)
            output->drop();
        if (m_display)
            wl_display_flush(m_display);
    }

private:
    void disconnect()
    {
        for (const std::unique_ptr<Output> &output : m_outputs)
            forget(*output);
        m_outputs.clear();
        if (m_manager)
            zwlr_screencopy_manager_v1_destroy(m_manager);
        if (m_xdgOutputs)
            zxdg_output_manager_v1_destroy(m_xdgOutputs);
        if (m_shm)
            wl_shm_destroy(m_shm);
        if (m_registry)
            wl_registry_destroy(m_registry);
        if (m_display)
            wl_display_disconnect(m_display);
        m_manager = nullptr;
        m_xdgOutputs = nullptr;
        m_shm = nullptr;
        m_registry = nullptr;
        m_display = nullptr;
    }

    void forget(Output &output)
    {
        output.drop();
        if (output.xdgOutput)
            zxdg_output_v1_destroy(output.xdgOutput);
        if (output.output)
            wl_output_destroy(output.output);
        output.xdgOutput = nullptr;
        output.output = nullptr;
    }

    bool waiting() const
    {
        for (const std::unique_ptr<Output> &output : m_outputs) {
            if (output->state == Output::State::Waiting)
                return true;
        }
        return false;
    }
    // Every output's copy asked for (or failed already).
    bool copying() const
    {
        for (const std::unique_ptr<Output> &output : m_outputs) {
            if (output->state == Output::State::Waiting && output->picture.isNull())
                return false;
        }
        return true;
    }

    // Everything sent, then the events of one read, within the deadline; with wait false only
    // what is there already (true when nothing is).
    bool dispatch(const QDeadlineTimer &deadline, bool wait)
    {
        while (wl_display_prepare_read(m_display) != 0) {
            if (wl_display_dispatch_pending(m_display) < 0)
                return false;
        }
        if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(m_display);
            return false;
        }
        pollfd fd {wl_display_get_fd(m_display), POLLIN, 0};
        int ready;
        do {
            ready = poll(&fd, 1, wait ? int(std::max<qint64>(deadline.remainingTime(), 0)) : 0);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            wl_display_cancel_read(m_display);
            return !wait && ready == 0;
        }
        if (wl_display_read_events(m_display) < 0)
            return false;
        return wl_display_dispatch_pending(m_display) >= 0;
    }

    bool roundtrip(const QDeadlineTimer &deadline)
    {
        bool done = false;
        wl_callback *callback = wl_display_sync(m_display);
        wl_callback_add_listener(callback, &SyncListener, &done);
        bool ok = true;
        while (!done && ok)
            ok = dispatch(deadline, true);
        wl_callback_destroy(callback);
        return ok;
    }

    void addOutput(uint32_t name)
    {
        auto output = std::make_unique<Output>();
        output->connection = this;
        output->name = name;
        output->output
            = static_cast<wl_output *>(wl_registry_bind(m_registry, name, &wl_output_interface, 1));
        if (m_xdgOutputs)
            watchPlace(*output);
        m_outputs.push_back(std::move(output));
    }
    void watchPlace(Output &output)
    {
        output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(m_xdgOutputs, output.output);
        zxdg_output_v1_add_listener(output.xdgOutput, &XdgOutputListener, &output);
    }

    static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t)
    {
        auto *self = static_cast<Connection *>(data);
        // Version 1 of each: all this program asks of them.
        if (std::strcmp(interface, wl_shm_interface.name) == 0 && !self->m_shm) {
            self->m_shm
                = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            self->addOutput(name);
        } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0
                   && !self->m_manager) {
            self->m_manager = static_cast<zwlr_screencopy_manager_v1 *>(
                wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0
                   && !self->m_xdgOutputs) {
            self->m_xdgOutputs = static_cast<zxdg_output_manager_v1 *>(
                wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
            // Outputs listed before it.
            for (const std::unique_ptr<Output> &output : self->m_outputs)
                self->watchPlace(*output);
        }
    }
    static void onGlobalRemove(void *data, wl_registry *, uint32_t name)
    {
        auto *self = static_cast<Connection *>(data);
        for (auto it = self->m_outputs.begin(); it != self->m_outputs.end(); ++it) {
            if ((*it)->name == name) {
                self->forget(**it);
                self->m_outputs.erase(it);
                return;
            }
        }
    }
    static constexpr wl_registry_listener RegistryListener {onGlobal, onGlobalRemove};

    static void onSyncDone(void *data, wl_callback *, uint32_t)
    {
        *static_cast<bool *>(data) = true;
    }
    static constexpr wl_callback_listener SyncListener {onSyncDone};

    static void onLogicalPosition(void *data, zxdg_output_v1 *, int32_t x, int32_t y)
    {
        static_cast<Output *>(data)->logicalPosition = QPoint(x, y);
    }
    static void onLogicalSize(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
    {
        static_cast<Output *>(data)->logicalSize = QSize(width, height);
    }
    static void onXdgDone(void *, zxdg_output_v1 *) { }
    static void onXdgText(void *, zxdg_output_v1 *, const char *) { }
    static constexpr zxdg_output_v1_listener XdgOutputListener {onLogicalPosition, onLogicalSize,
                                                                onXdgDone, onXdgText, onXdgText};

    // The compositor names the buffer it will copy into: one of shared memory, made here.
    static void onBuffer(void *data, zwlr_screencopy_frame_v1 *frame, uint32_t format,
                         uint32_t width, uint32_t height, uint32_t stride)
    {
        auto *output = static_cast<Output *>(data);
        auto *self = output->connection;
        const std::optional<QImage::Format> imageFormat = Screencopy::imageFormat(format);
        const size_t size = size_t(stride) * height;
        if (output->buffer || !imageFormat || width == 0 || height == 0 || stride < width * 4
            || width > 0x7FFF || height > 0x7FFF) {
            output->state = Output::State::Failed;
            return;
        }
        const int fd = memfd_create("dapplewick-screen", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, off_t(size)) < 0) {
            if (fd >= 0)
                close(fd);
            output->state = Output::State::Failed;
            return;
        }
        void *address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED) {
            close(fd);
            output->state = Output::State::Failed;
            return;
        }
        wl_shm_pool *pool = wl_shm_create_pool(self->m_shm, fd, int32_t(size));
        wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(width), int32_t(height),
                                                      int32_t(stride), format);
        wl_shm_pool_destroy(pool);
        close(fd);
        output->picture
            = QImage(static_cast<uchar *>(address), int(width), int(height), qsizetype(stride),
                     *imageFormat, unmap, new Mapping {address, size});
        output->buffer = buffer;
        zwlr_screencopy_frame_v1_copy(frame, buffer);
    }
    static void onFlags(void *data, zwlr_screencopy_frame_v1 *, uint32_t flags)
    {
        static_cast<Output *>(data)->yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    }
    static void onReady(void *data, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t)
    {
        auto *output = static_cast<Output *>(data);
        output->state = output->picture.isNull() ? Output::State::Failed : Output::State::Ready;
    }
    static void onFailed(void *data, zwlr_screencopy_frame_v1 *)
    {
        static_cast<Output *>(data)->state = Output::State::Failed;
    }
    static constexpr zwlr_screencopy_frame_v1_listener FrameListener {onBuffer, onFlags, onReady,
                                                                      onFailed};

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_shm *m_shm = nullptr;
    zwlr_screencopy_manager_v1 *m_manager = nullptr;
    zxdg_output_manager_v1 *m_xdgOutputs = nullptr;
    // Outputs are pointed at by their listeners' data: each stays where it was made.
    std::vector<std::unique_ptr<Output>> m_outputs;
};

Connection &connection()
{
    static Connection kept;
    return kept;
}

} // namespace

Failure prepare(int timeoutMs)
{
    return connection().open(QDeadlineTimer(timeoutMs));
}

DesktopShot captureOutputs(int timeoutMs)
{
    Connection &kept = connection();
    const QDeadlineTimer deadline(timeoutMs);
    if (const Failure failure = kept.request(deadline); failure != Failure::None)
        return {{}, failure};
    return kept.finish(deadline);
}

} // namespace Screencopy

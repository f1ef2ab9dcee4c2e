#include "platform/screensnapshot_p.h"

#include "platform/x11_p.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSysInfo>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <utility>

namespace {

// The root window's pixels, as the server sends them in Z format, laid out exactly as
// QImage::Format_RGB32 on this machine: 8-bit red, green and blue in 32 bits, host byte order.
bool rootMatchesRgb32(xcb_connection_t *connection, const xcb_screen_t *screen)
{
    const auto hostOrder = QSysInfo::ByteOrder == QSysInfo::LittleEndian
        ? XCB_IMAGE_ORDER_LSB_FIRST
        : XCB_IMAGE_ORDER_MSB_FIRST;
    return xcb_get_setup(connection)->image_byte_order == hostOrder
        && X11::rootPixelsAreRgb888(connection, screen);
}

void detachSegmentMemory(void *address)
{
    shmdt(address);
}

} // namespace

ScreenSnapshot::ScreenSnapshot(Method preferred)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_devicePixelRatio = screen->devicePixelRatio();
    // Qt keeps a screen's origin in device pixels and scales only its size.
    const QRect logical = screen->geometry();
    m_deviceRect = QRect(logical.topLeft(), (QSizeF(logical.size()) * m_devicePixelRatio).toSize());
    if (preferred == Method::SharedMemory && attachSharedMemory())
        m_method = Method::SharedMemory;
}

ScreenSnapshot::~ScreenSnapshot()
{
    detachSharedMemory();
}

bool ScreenSnapshot::attachSharedMemory()
{
    auto *connection = X11::connection();
    if (!connection || m_deviceRect.isEmpty())
        return false;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen || !rootMatchesRgb32(connection, screen))
        return false;

    // With one monitor the root window is the screen; take all of it, so that a size
    // rounded through a fractional scale factor cannot lose the last row or column.
    const QRect rootRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (QGuiApplication::screens().size() == 1)
        m_deviceRect = rootRect;
    else
        m_deviceRect &= rootRect;
    if (m_deviceRect.isEmpty())
        return false;

    const qsizetype bytesPerLine = qsizetype(m_deviceRect.width()) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(m_deviceRect.height());
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }

    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    const X11::Error error(
        xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, id, 0)));
    // Both sides are attached (or the server refused): mark the segment for removal now, so
    // the system frees it once the last side detaches, even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(address);
        return false;
    }

    m_connection = connection;
    m_root = screen->root;
    m_segment = segment;
    // The image is the segment: painting and reading it touch no second frame.
    m_image = QImage(static_cast<uchar *>(address), m_deviceRect.width(), m_deviceRect.height(),
                     bytesPerLine, QImage::Format_RGB32, detachSegmentMemory, address);
    return true;
}

void ScreenSnapshot::detachSharedMemory()
{
    if (!m_segment)
        return;
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    xcb_shm_detach(connection, m_segment);
    xcb_flush(connection);
    m_segment = 0;
}

void ScreenSnapshot::copyScreen()
{
    if (m_method == Method::SharedMemory) {
        auto *connection = static_cast<xcb_connection_t *>(m_connection);
        const xcb_shm_get_image_cookie_t cookie = xcb_shm_get_image(
            connection, m_root, qint16(m_deviceRect.x()), qint16(m_deviceRect.y()),
            quint16(m_deviceRect.width()), quint16(m_deviceRect.height()), ~0u,
            XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0);
        xcb_generic_error_t *error = nullptr;
        const X11::Reply<xcb_shm_get_image_reply_t> reply(
            xcb_shm_get_image_reply(connection, cookie, &error));
        const X11::Error failure(error);
        if (reply)
            return;
        // The server would not copy into the segment: fall back to the socket.
        detachSharedMemory();
        m_image = QImage();
        m_method = Method::QtGrab;
    }

    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_image = screen->grabWindow(0).toImage();
    if (m_image.isNull())
        return;
    if (m_image.format() != QImage::Format_RGB32)
        m_image.convertTo(QImage::Format_RGB32);
    m_deviceRect.setSize(m_image.size());
}

QImage ScreenSnapshot::release()
{
    detachSharedMemory();
    if (!m_image.isNull())
        m_image.setDevicePixelRatio(m_devicePixelRatio);
    return std::exchange(m_image, QImage());
}

QImage ScreenSnapshot::grab(Method preferred)
{
    ScreenSnapshot snapshot(preferred);
    snapshot.copyScreen();
    return snapshot.release();
}

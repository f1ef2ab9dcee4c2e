#include "platform/screen/devicepointer.h"

#include "platform/x11_p.h"

#include <QAbstractNativeEventFilter>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <cmath>
#include <deque>
#include <optional>

namespace DevicePointer {

namespace {

// The root positions of the latest pointer events the server sent this program, oldest first
// (Qt hands on each as a mouse event in the same order, and drops none of those it lets
// through its native event filters).
class PointerEvents final : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit PointerEvents(xcb_connection_t *connection)
        : QObject(qGuiApp)
    {
        // XInput 2, through which Qt takes the pointer's events where the server has it.
        static xcb_extension_t xinput = {"XInputExtension", 0};
        const xcb_query_extension_reply_t *data = xcb_get_extension_data(connection, &xinput);
        m_xinput = data && data->present ? data->major_opcode : 0;
        qGuiApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_GE_GENERIC: {
            const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
            if (!m_xinput || generic->extension != m_xinput)
                break;
            if (generic->event_type == XCB_INPUT_MOTION
                || generic->event_type == XCB_INPUT_BUTTON_PRESS
                || generic->event_type == XCB_INPUT_BUTTON_RELEASE) {
                const auto *device = reinterpret_cast<const xcb_input_motion_event_t *>(event);
                const QEvent::Type type = generic->event_type == XCB_INPUT_MOTION
                    ? QEvent::MouseMove
                    : generic->event_type == XCB_INPUT_BUTTON_PRESS ? QEvent::MouseButtonPress
                                                                    : QEvent::MouseButtonRelease;
                // 16.16 fixed point; the pixel is the whole part.
                add({QPoint(device->root_x >> 16, device->root_y >> 16), device->time, type});
            }
            break;
        }
        case XCB_MOTION_NOTIFY:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto *core = reinterpret_cast<const xcb_motion_notify_event_t *>(event);
            const uint8_t kind = event->response_type & 0x7f;
            add({QPoint(core->root_x, core->root_y), core->time,
                 kind == XCB_MOTION_NOTIFY      ? QEvent::MouseMove
                     : kind == XCB_BUTTON_PRESS ? QEvent::MouseButtonPress
                                                : QEvent::MouseButtonRelease});
            break;
        }
        default:
            break;
        }
        return false;
    }

    // The device position of the event Qt gives as a mouse event: the latest of its kind and
    // time the server sent near its logical global position. Qt may leave out moves that
    // others follow, so the order alone does not tell.
    std::optional<QPoint> find(const QSinglePointEvent *event, qreal ratio) const
    {
        // Qt scales about a screen's origin, which stays in device pixels, and rounds: the
        // event lies within a logical pixel of where one of the screens puts it.
        const QPointF logical = event->globalPosition();
        const auto near = [&](const QPoint &at) {
            for (const QScreen *screen : QGuiApplication::screens()) {
                const QPointF origin = screen->geometry().topLeft();
                const QPointF expected = origin + (logical - origin) * ratio;
                if (std::abs(at.x() - expected.x()) <= ratio
                    && std::abs(at.y() - expected.y()) <= ratio)
                    return true;
            }
            return false;
        };
        for (auto it = m_recent.rbegin(); it != m_recent.rend(); ++it) {
            if (it->type == event->type() && it->time == quint32(event->timestamp())
                && near(it->at))
                return it->at;
        }
        return std::nullopt;
    }

private:
    struct Seen
    {
        QPoint at;
        quint32 time;
        QEvent::Type type;
    };
    void add(const Seen &seen)
    {
        m_recent.push_back(seen);
        if (m_recent.size() > MaxRecent)
            m_recent.pop_front();
    }

    static constexpr size_t MaxRecent = 64;
    std::deque<Seen> m_recent;
    uint8_t m_xinput = 0;
};

PointerEvents *pointerEvents()
{
    static QPointer<PointerEvents> events;
    xcb_connection_t *connection = X11::connection();
    if (!events && connection)
        events = new PointerEvents(connection);
    return events;
}

} // namespace

void follow()
{
    pointerEvents();
}

QPoint position(const QSinglePointEvent *event, qreal ratio)
{
    // The small bias keeps a device position that went through a fractional scale
    // (n / 1.5 * 1.5) on its pixel.
    const QPointF scaled = event->globalPosition() * ratio;
    const QPoint device(int(std::floor(scaled.x() + 1e-6)), int(std::floor(scaled.y() + 1e-6)));
    if (ratio == 1.0)
        return device;
    PointerEvents *events = pointerEvents();
    if (!events)
        return device;
    if (const std::optional<QPoint> seen = events->find(event, ratio))
        return *seen;
    return current(ratio);
}

QPoint current(qreal ratio)
{
    if (xcb_connection_t *connection = X11::connection()) {
        const X11::Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
            connection, xcb_query_pointer(connection, X11::rootScreen(connection)->root), nullptr));
        if (reply && reply->same_screen)
            return QPoint(reply->root_x, reply->root_y);
    }
    const QPointF scaled = QPointF(QCursor::pos()) * ratio;
    return QPoint(int(std::floor(scaled.x() + 1e-6)), int(std::floor(scaled.y() + 1e-6)));
}

void moveTo(const QPoint &devicePosition)
{
    xcb_connection_t *connection = X11::connection();
    if (!connection)
        return;
    xcb_warp_pointer(connection, XCB_NONE, X11::rootScreen(connection)->root, 0, 0, 0, 0,
                     qint16(devicePosition.x()), qint16(devicePosition.y()));
    xcb_flush(connection);
}

} // namespace DevicePointer

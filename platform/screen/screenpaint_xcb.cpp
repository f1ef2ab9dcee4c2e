#include "platform/screen/screenpaint.h"

#include "platform/x11_p.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <xcb/damage.h>

#include <utility>

namespace ScreenPaint {

namespace {

// The longest wait for a compositing manager's frames without a closed popup: long enough for
// a fade-out (xcompmgr's and picom's take a third of a second).
constexpr int FrameWaitMs = 500;
// How long a manager that fades a popup out leaves between its frames, at most: two at 60 Hz.
constexpr int QuietMs = 35;

// Where a compositing manager draws the screen, a copy of it holds the last frame the manager
// drew, and after a popup has gone that frame shows it until the manager draws the next. The
// screen's damage, watched from the popup's showing on, tells when that is: the first drawing
// where the popup was that the server reports after the popup's own unmapping.
class PopupFollower final : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit PopupFollower(QWidget *popup)
        : QObject(popup)
        , m_popup(popup)
    {
        popup->installEventFilter(this);
    }
    ~PopupFollower() override { stop(); }

    // The popup that closed last, while settle() has not taken it yet.
    static QPointer<PopupFollower> &closing()
    {
        static QPointer<PopupFollower> follower;
        return follower;
    }

    // Waits until the manager has drawn the screen without the popup: its first frame after
    // the popup's unmapping and, where it fades the popup out over several frames, until it
    // has drawn nothing there for two frames' time. Then follows no more.
    void waitDrawn()
    {
        if (m_damage) {
            QEventLoop loop;
            QTimer quiet;
            quiet.setSingleShot(true);
            quiet.setInterval(QuietMs);
            connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
            QTimer::singleShot(FrameWaitMs, &loop, &QEventLoop::quit);
            m_loop = &loop;
            m_quiet = &quiet;
            if (m_drawn)
                quiet.start();
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            m_loop = nullptr;
            m_quiet = nullptr;
        }
        stop();
    }
    void forget() { stop(); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            start();
        } else if (event->type() == QEvent::Hide && m_damage) {
            m_place = devicePlace();
            closing() = this;
            // A close that starts no settle (Escape) follows no further.
            QTimer::singleShot(0, this, [this] {
                if (closing() == this) {
                    closing() = nullptr;
                    stop();
                }
            });
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_UNMAP_NOTIFY) {
            if (reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window == m_window)
                m_unmapped = true;
        } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
            const QRect area(notify->area.x, notify->area.y, notify->area.width,
                             notify->area.height);
            if (notify->damage == m_damage && m_unmapped && area.intersects(m_place)) {
                m_drawn = true;
                if (m_quiet)
                    m_quiet->start();
            }
        }
        return false;
    }

private:
    void start()
    {
        stop();
        m_connection = X11::connection();
        // XWayland's root holds no frame of the compositor's: nothing to wait for there.
        if (!m_connection || X11::isXWayland(m_connection)
            || !X11::compositingManagerRunning(m_connection))
            return;
        m_damageEvent = X11::firstEvent(m_connection, &xcb_damage_id);
        if (!m_damageEvent || !damageVersionAgreed())
            return;
        m_window = xcb_window_t(m_popup->winId());
        m_damage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, m_damage, X11::rootScreen(m_connection)->root,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_connection);
        m_unmapped = m_drawn = false;
        qApp->installNativeEventFilter(this);
    }

    void stop()
    {
        if (!m_damage)
            return;
        qApp->removeNativeEventFilter(this);
        xcb_damage_destroy(m_connection, m_damage);
        xcb_flush(m_connection);
        m_damage = 0;
    }

    // Damage takes no request before its version is agreed: once in the run.
    bool damageVersionAgreed()
    {
        static const bool agreed = [connection = m_connection] {
            const X11::Reply<xcb_damage_query_version_reply_t> reply(xcb_damage_query_version_reply(
                connection, xcb_damage_query_version(connection, 1, 1), nullptr));
            return bool(reply);
        }();
        return agreed;
    }

    // The popup's place in root coordinates: Qt keeps a screen's origin in device pixels and
    // scales what lies within it.
    QRect devicePlace() const
    {
        const QRect logical = m_popup->geometry();
        const QScreen *screen = m_popup->screen();
        const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
        const qreal ratio = m_popup->devicePixelRatioF();
        const QPointF topLeft = QPointF(origin) + QPointF(logical.topLeft() - origin) * ratio;
        return QRectF(topLeft, QSizeF(logical.size()) * ratio).toAlignedRect();
    }

    QWidget *m_popup;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_damage_damage_t m_damage = 0;
    uint8_t m_damageEvent = 0;
    QRect m_place;
    bool m_unmapped = false;
    bool m_drawn = false;
    QEventLoop *m_loop = nullptr;
    QTimer *m_quiet = nullptr;
};

} // namespace

void followPopup(QWidget *popup)
{
    if (popup && X11::connection())
        new PopupFollower(popup);
}

void settle(QWidget *window, bool uncovered)
{
    QPointer<PopupFollower> follower = std::exchange(PopupFollower::closing(), nullptr);
    if (!uncovered || !window || !window->isVisible()) {
        if (follower)
            follower->forget();
        return;
    }
    // Posted paints first; their requests and the popup's unmapping go out with this.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    xcb_connection_t *connection = X11::connection();
    if (!connection)
        return;
    // The server has unmapped the popup, and the exposures of what that uncovered reach this
    // connection before the answer: Qt reads them next and puts those areas of the window's
    // buffer back on the screen. A window drawn off the screen (a compositing manager,
    // XWayland) is exposed by nothing.
    X11::sync(connection);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Their drawing needs no further wait: the server does this connection's requests in
    // order, so a copy of the screen sent after it comes after it.
    if (follower)
        follower->waitDrawn();
}

} // namespace ScreenPaint

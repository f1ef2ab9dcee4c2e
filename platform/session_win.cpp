#include "platform/session.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>

#include <windows.h>

#include <utility>

namespace {

// The session's end reaches every top-level window as WM_QUERYENDSESSION, then WM_ENDSESSION;
// once WM_ENDSESSION is answered the process may be ended at any moment, so the save happens
// while it is being handled.
class EndSessionFilter final : public QAbstractNativeEventFilter
{
public:
    explicit EndSessionFilter(std::function<void()> end)
        : m_end(std::move(end))
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_ENDSESSION && msg->wParam && !m_ended) {
            m_ended = true;
            m_end();
        }
        return false;
    }

private:
    std::function<void()> m_end;
    bool m_ended = false;
};

} // namespace

namespace Session {

// No message bus on Windows.
void neverStartBus() { }

// The desktop outlives the program on Windows: there is no display connection to lose.
void onDisplayLost(std::function<void()>) { }

void onEndRequest(QObject *context, std::function<void()> end)
{
    auto *filter = new EndSessionFilter(end);
    QCoreApplication::instance()->installNativeEventFilter(filter);
    QObject::connect(context, &QObject::destroyed, [filter] {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(filter);
        delete filter;
    });
    // Qt answers WM_QUERYENDSESSION with this request: save, as the window's exit does.
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, context,
                     [end](QSessionManager &) { end(); });
}

} // namespace Session

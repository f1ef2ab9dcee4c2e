#include "platform/screenpaint.h"

#include "platform/x11_p.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ScreenPaint {

namespace {

// Ends a wait at the window's next exposure.
class ExposeWait : public QObject
{
public:
    explicit ExposeWait(QEventLoop *loop)
        : m_loop(loop)
    {
    }
    bool exposed = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            exposed = true;
            m_loop->quit();
        }
        return false;
    }

private:
    QEventLoop *m_loop;
};

constexpr int ExposeWaitMs = 250;

} // namespace

void settle(QWidget *window, bool uncovered)
{
    QWindow *handle = window && window->isVisible() ? window->windowHandle() : nullptr;
    QEventLoop loop;
    ExposeWait wait(&loop);
    if (handle && uncovered)
        handle->installEventFilter(&wait);
    // Posted repaints (a menu bar's title no longer highlighted, say) first.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    xcb_connection_t *connection = X11::connection();
    // Twice: exposures that the first round's requests set off (a window manager's restacking,
    // a popup's late unmapping) are answered in the second.
    for (int round = 0; round < 2; ++round) {
        if (connection) {
            // The server has taken a closed popup off the screen and sent the exposures of
            // what it uncovered; they are read before the answer to this round trip.
            X11::sync(connection);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (round == 0 && handle && uncovered && !wait.exposed) {
            QTimer::singleShot(ExposeWaitMs, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        // The whole window painted and flushed now, whatever exposures are still on their way.
        if (window && window->isVisible())
            window->repaint();
    }
    if (handle && uncovered)
        handle->removeEventFilter(&wait);
    if (connection)
        X11::sync(connection);
}

} // namespace ScreenPaint

#include "platform/screenpaint.h"

#include "platform/x11.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

namespace ScreenPaint {

void settle(QWidget *window)
{
    // Posted repaints (a menu bar's title no longer highlighted, say) first.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    xcb_connection_t *connection = X11::connection();
    if (connection) {
        // The server has taken the closed popup off the screen and sent the exposures of
        // what it uncovered; they are read before the answer to this round trip.
        X11::sync(connection);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The whole window painted and flushed now, whatever exposures are still on their way.
    if (window && window->isVisible())
        window->repaint();
    if (connection)
        X11::sync(connection);
}

} // namespace ScreenPaint

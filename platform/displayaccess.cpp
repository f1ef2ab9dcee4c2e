/*
 * Tries the X display named in the environment before the toolkit starts, and returns an empty
 * string when it opens or when the test does not apply.
 */
#include "platform/displayaccess.h"

#include <xcb/xcb.h>

namespace DisplayAccess {

QString openError()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return {};
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return {};
        return QStringLiteral("no graphical display found (DISPLAY is not set)");
    }
    // One short connection of our own, closed again: the toolkit makes its own.
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    // xcb_connect returns an object even on failure, so it is released either way, after its error
    // was read.
    xcb_disconnect(connection);
    if (!failed)
        return {};
    return QStringLiteral("cannot open the X display \"%1\"").arg(QString::fromLocal8Bit(display));
}

} // namespace DisplayAccess

#include "platform/displayaccess.h"

#include "platform/x11_p.h"

#include <QByteArrayList>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace DisplayAccess {

namespace {

QString xError()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("no graphical display found (DISPLAY is not set)");
    // One short connection of our own, closed again: the toolkit makes its own.
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (!failed)
        return {};
    return QStringLiteral("cannot open the X display \"%1\"").arg(QString::fromLocal8Bit(display));
}

// Whether a Wayland compositor listens where a Wayland client would look for it: the socket
// WAYLAND_DISPLAY names (wayland-0 by default) in XDG_RUNTIME_DIR, or at its own absolute path.
QString waylandError()
{
    // A socket handed down by whoever started the program: nothing to look for.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return {};
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return QStringLiteral("no Wayland display found (XDG_RUNTIME_DIR is not set)");
        path = runtime + '/' + name;
    }
    const QString failure = QStringLiteral("cannot reach the Wayland display \"%1\"")
                                .arg(QString::fromLocal8Bit(name));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return failure;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failure;
    const bool reached
        = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return reached ? QString() : failure;
}

} // namespace

QString openError()
{
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (chosen.isEmpty()) {
        // The toolkit's own choice: Wayland only where a Wayland display is named and no X one.
        if (qEnvironmentVariableIsEmpty("DISPLAY")
            && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return waylandError();
        return xError();
    }
    // The toolkit tries each platform of the list in turn ("wayland;xcb"), each name perhaps
    // with its options ("xcb:…"); any other platform is the user's business.
    QString first;
    for (const QByteArray &entry : chosen.split(';')) {
        const QByteArray name = entry.split(':').constFirst().trimmed();
        QString error;
        if (name == "xcb")
            error = xError();
        else if (name.startsWith("wayland"))
            error = waylandError();
        if (error.isEmpty())
            return {};
        if (first.isEmpty())
            first = error;
    }
    return first;
}

QRect wholeScreen()
{
    xcb_connection_t *connection = X11::connection();
    const xcb_screen_t *root = connection ? X11::rootScreen(connection) : nullptr;
    if (!root)
        return {};
    const QScreen *primary = QGuiApplication::primaryScreen();
    const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
    return QRect(0, 0, qRound(root->width_in_pixels / ratio),
                 qRound(root->height_in_pixels / ratio));
}

} // namespace DisplayAccess

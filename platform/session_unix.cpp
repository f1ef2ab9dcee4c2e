#include "platform/session.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::array<int, 3> EndSignals = {SIGTERM, SIGHUP, SIGINT};

// The handler's one way out: a byte into a socket that the event loop watches.
int signalWriteEnd = -1;

extern "C" void onEndSignal(int signal)
{
    const int savedErrno = errno;
    const char byte = char(signal);
    // Nothing to do if it fails: a byte already waiting asks for the same end.
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

namespace Session {

void neverStartBus()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    // Without an address, libdbus takes the user's bus socket where there is one, as here,
    // and otherwise autolaunches a bus daemon for the X display, which outlives the program.
    // An address of no transport it knows makes it fail at once instead.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat bus = {};
    if (!runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &bus) == 0
        && S_ISSOCK(bus.st_mode) && bus.st_uid == ::getuid())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

void onEndRequest(QObject *context, std::function<void()> end)
{
    std::signal(SIGXFSZ, SIG_IGN);

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) == 0) {
        signalWriteEnd = fds[0];
        auto *notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, context);
        QObject::connect(notifier, &QSocketNotifier::activated, context, [fd = fds[1], end] {
            char bytes[16];
            while (::read(fd, bytes, sizeof bytes) > 0) { }
            end();
        });
        struct sigaction action = {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : EndSignals)
            ::sigaction(signal, &action, nullptr);
    }

    // A logout through the session manager: save, as the window's exit does.
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, context,
                     [end](QSessionManager &) { end(); });
}

} // namespace Session

#include "platform/session.h"

#include "platform/x11_p.h"

#include <QCoreApplication>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

// The display's connection broke: what to do before the process ends.
std::function<void()> displayLostSave;
xcb_connection_t *watchedConnection = nullptr;
std::thread::id mainThread;

// Qt's X11 plugin ends the process with exit(1) the moment it finds its connection broken,
// from the main thread's event loop; it tells of it only in a warning that logging rules can
// silence. exit runs this first among the handlers there were when the save was asked for:
// what main holds is still whole, and the process on its own thread.
extern "C" void saveIfDisplayLost()
{
    if (!displayLostSave || std::this_thread::get_id() != mainThread
        || xcb_connection_has_error(watchedConnection) == 0)
        return;
    const std::function<void()> save = std::exchange(displayLostSave, nullptr);
    save();
    std::fflush(nullptr);
    // The rest of exit would destroy static objects under the toolkit's threads.
    std::_Exit(1);
}

} // namespace

namespace Session {

void onDisplayLost(std::function<void()> save)
{
    xcb_connection_t *connection = X11::connection();
    if (!connection)
        return;
    displayLostSave = std::move(save);
    watchedConnection = connection;
    mainThread = std::this_thread::get_id();
    // Once the program ends of its own accord it has saved, and what save needs may be gone.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { displayLostSave = nullptr; });
    static bool registered = false;
    if (!registered)
        registered = std::atexit(saveIfDisplayLost) == 0;
}

} // namespace Session

#pragma once

#include <functional>

class QObject;

// How the desktop asks a program to end: a polite signal (SIGTERM from a logout or `kill`,
// SIGHUP when its terminal goes, SIGINT from Ctrl+C) or the X session manager's request to
// save before the session ends.
namespace Session {

// From then on each of those requests calls end from the event loop, never from inside a
// signal handler, for as long as context lives. Also ignores SIGXFSZ, so that a write that
// hits the file-size limit fails like any other instead of killing the program. Call once,
// after the application object exists.
void onEndRequest(QObject *context, std::function<void()> end);

// When the connection to the X display breaks (the server ended or went away), the toolkit
// ends the process at once (exit). From then on save runs as it does, once, on the main
// thread, with what main holds still whole, whatever the logging rules; the process then
// ends with status 1. A save already under way when the display goes completes first: the
// break is seen only when the event loop runs. Not after the event loop has been asked to
// quit. Call once the application object exists; save must need no static object made
// after this call.
void onDisplayLost(std::function<void()> save);

// Keeps D-Bus from starting a session bus on the program's behalf: where no session bus is
// named (DBUS_SESSION_BUS_ADDRESS) and the user has none at its usual place
// ($XDG_RUNTIME_DIR/bus), the program, and what it starts, use no bus at all. Call before the
// application object exists.
void neverStartBus();

} // namespace Session

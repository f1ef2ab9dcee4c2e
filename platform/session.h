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

} // namespace Session

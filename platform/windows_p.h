#pragma once

#include <QGuiApplication>

// True when the program runs on Qt's own Windows platform: only then are its windows Windows'
// windows (winId() an HWND) and the cursor and the desktop those it shows on. Another of Qt's
// platforms (offscreen) has screens and windows of its own.
inline bool onWindowsPlatform()
{
    return QGuiApplication::platformName() == QLatin1String("windows");
}

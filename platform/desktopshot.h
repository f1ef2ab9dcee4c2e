#pragma once

#include <QImage>

// A picture of the whole desktop asked of the desktop itself (a Wayland compositor holds the
// only copy of what the screen shows), or why there is none.
struct DesktopShot
{
    enum class Failure {
        None,
        // Nothing on this desktop gives a picture of the screen: no screenshot portal (or one
        // without a backend for this desktop) and no compositor interface of its own.
        Unsupported,
        // The desktop answered that it will not, or could not, give one (GNOME's "Deny").
        Refused,
        // The desktop ended the request as if the user had cancelled it, though nobody here
        // did: KDE Plasma's portal does so when it cannot save into the Pictures folder.
        Undelivered,
        // The desktop did not take the request, or did not answer it in time.
        NoAnswer,
        // The desktop gave a file or data that is no picture.
        Unreadable,
        // The user cancelled the wait (Escape, or the main window was closed meanwhile).
        Cancelled,
    };

    QImage picture;
    Failure failure = Failure::None;
};

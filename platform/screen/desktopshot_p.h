#pragma once

#include "platform/screen/frozenscreen.h"

#include <QImage>
#include <QList>

// A picture of the whole desktop asked of the desktop itself (a Wayland compositor holds the
// only copy of what the screen shows), or why there is none.
struct DesktopShot
{
    // Why there is none: the frozen screen's own account of a failed take().
    using Failure = FrozenScreen::Failure;

    QImage picture;
    Failure failure = Failure::None;
    // Or, where the desktop gives each output apart (each at its own scale), those in place
    // of the one picture.
    QList<FrozenScreen::Output> outputs = {};
};

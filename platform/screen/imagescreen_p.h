#pragma once

#include "platform/screen/desktopshot_p.h"
#include "platform/screen/frozenscreen.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>

// The frozen screen as a picture held in this process and painted by it, whatever gave the
// picture: the caller, a desktop's screenshot, or a copy of the screen's pixels.
namespace ImageScreen {

// A frozen screen whose take() asks source for the picture.
std::unique_ptr<FrozenScreen> fromSource(std::function<DesktopShot()> source);

// The primary screen's device pixel ratio, 1 without a screen.
qreal primaryRatio();

// An area of device pixels with no pixel of the picture in it.
QImage emptyArea(const QSize &size);

// A desktop's picture may be finer than the screen it is shown on: an X client's root window
// is smaller than the compositor's output pixels at an output scale above 1. Gives one pixel
// for each screen pixel, for showing such a picture there: the picture's pixel at the same
// place, scaled, taken as it is and never blended (the top-left one of each block, the one the
// pointer there stands for). A picture of the screen's size comes back as it is, without a copy.
QImage fitToRoot(const QImage &picture, const QSize &rootSize);

} // namespace ImageScreen

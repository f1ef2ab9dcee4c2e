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

} // namespace ImageScreen

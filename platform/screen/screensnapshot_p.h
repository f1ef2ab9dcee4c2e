#pragma once

#include <QImage>

// The primary screen at its device resolution in one image, through Qt's screen grab: for
// where FrozenScreen cannot keep the picture in the X server (no X server, or its root's
// pixels are not 8-bit RGB) and no desktop portal gives one.
namespace ScreenSnapshot {

// Format_RGB32 (paints onto a window without conversion), with the screen's device pixel
// ratio, so that drawn at the screen's origin it is one to one; null when there is no screen
// or the grab failed.
QImage grab();

} // namespace ScreenSnapshot

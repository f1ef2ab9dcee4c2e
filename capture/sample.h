#pragma once

#include "colour/colorvalue.h"

#include <QRgb>

#include <optional>

// The colour the pick shows and takes for a pixel of the frozen picture: the pixel's own, and
// black where the picture has none (a part of the virtual screen off every monitor), so that
// what a press there takes is what the readout showed.
inline ColorValue sampleColor(std::optional<QRgb> pixel)
{
    return pixel ? MakeColor(qRed(*pixel), qGreen(*pixel), qBlue(*pixel)) : ColorBlack;
}

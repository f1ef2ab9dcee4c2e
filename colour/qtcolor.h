#pragma once

#include "colour/colorvalue.h"

#include <QColor>

// ColorValue keeps red in the low byte; Qt's QRgb keeps blue there.
inline QColor toQColor(ColorValue value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

inline ColorValue fromQColor(const QColor &colour)
{
    return MakeColor(colour.red(), colour.green(), colour.blue());
}

inline ColorValue fromQRgb(QRgb rgb)
{
    return MakeColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

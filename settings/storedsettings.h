#pragma once

#include "colour/colorvalue.h"

#include <QtGlobal>

#include <array>

// Everything the settings file keeps between runs, with the values a missing file gives.
struct StoredSettings
{
    static constexpr int RecordCount = 10;

    // The window's outer top-left in twips; -1 when the file holds none. Read back as
    // whole twips; a fraction is written with "." and read as its whole part.
    double top = -1;
    double left = -1;
    // Colour components, 0 to 255.
    qint16 red = 255;
    qint16 green = 255;
    qint16 blue = 255;
    bool windowFront = true;
    bool autoCopy = true;
    // History slot n is records[n - 1]; always a colour from 0 to 16777215.
    std::array<ColorValue, RecordCount> records = filledWhite();

    friend bool operator==(const StoredSettings &, const StoredSettings &) = default;

private:
    static constexpr std::array<ColorValue, RecordCount> filledWhite()
    {
        std::array<ColorValue, RecordCount> white {};
        white.fill(ColorWhite);
        return white;
    }
};

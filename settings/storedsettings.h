#pragma once

#include "colour/colorvalue.h"
#include "colour/recordlist.h"

#include <QtGlobal>

#include <array>

// Everything the settings file keeps between runs. A new value holds every key's default,
// taken from the table of keys in settingsfile.cpp, which is the one place the defaults
// stand (with each key's section, name and text form).
struct StoredSettings
{
    static constexpr int RecordCount = RecordList::Count;

    StoredSettings();

    // The window's outer top-left in whole twips; -1 when the file holds none.
    qint32 top;
    qint32 left;
    // Colour components, 0 to 255.
    qint16 red;
    qint16 green;
    qint16 blue;
    bool windowFront;
    bool autoCopy;
    // History slot n is records[n - 1]; always a colour from 0 to 16777215.
    std::array<ColorValue, RecordCount> records;

    friend bool operator==(const StoredSettings &, const StoredSettings &) = default;
};

#pragma once

#include "colour/colorvalue.h"

#include <QtGui/qwindowdefs.h>

#include <array>

// The modal colour dialog, called with one record that carries what goes in and what comes out.
namespace ColorChooser {

inline constexpr int CustomColorCount = 16;
using CustomColors = std::array<ColorValue, CustomColorCount>;

struct ChooseColorRecord
{
    // The native id of the owner window (QWidget::winId() of it or of any widget in it).
    // 0, or an id no widget of ours has, opens the dialog without an owner.
    WId hwndOwner = 0;
    // In: the colour the dialog starts from. Out, after OK: the colour chosen.
    ColorValue rgbResult = 0;
    // In: the sixteen custom colours the dialog shows. Out: as the user left them.
    // Null: the dialog shows sixteen white ones.
    CustomColors *lpCustColors = nullptr;
    // clsCommonDialog's Flags, handed on unchanged; Qt's dialog has no options that match
    // them, so nothing reads them.
    qint32 Flags = 0;
};

// Opens Qt's own colour dialog modally over the owner and returns once the user has closed
// it: true after OK, false after Cancel or when no dialog can be shown (no QApplication).
// Qt keeps custom colours for the whole process and saves them in the user's "QtProject"
// settings; they are set from the record before the dialog opens and put back to white
// before it is destroyed, so nothing the user changes among them outlives the call.
bool chooseColor(ChooseColorRecord &record);

// The extended error code of the last chooseColor(), which clsCommonDialog asks for after an
// outcome other than OK or Cancel. Qt's dialog has no failure of its own to report, so there
// is no such outcome and this is 0.
qint32 extendedError();

} // namespace ColorChooser

/*
 * Passes the stored settings to the colour dialog in a record and turns its result into the fields
 * callers read afterwards.
 */
#include "dialogs/clscommondialog.h"

#include "dialogs/colorchooser.h"

void clsCommonDialog::ShowColor()
{
    m_action = ActionShowColor;
    m_apiReturn = 0;
    m_extendedError = 0;

    // Lives for this call only, so no custom colour the user sets is seen again.
    ColorChooser::CustomColors customColors;
    customColors.fill(ColorWhite);

    ColorChooser::ChooseColorRecord record;
    record.hwndOwner = m_hwndOwner;
    record.rgbResult = m_color;
    record.lpCustColors = &customColors;
    record.Flags = m_flags;

    // The bool result is stored as 1 for OK and 0 otherwise.
    m_apiReturn = ColorChooser::chooseColor(record);
    if (m_apiReturn == 0) {
        // Without CancelError a cancelled dialog also ends with Cancel false, so only APIReturn
        // tells it from OK.
        if (m_cancelError) {
            m_cancel = TruthTrue;
            return;
        }
    } else if (m_apiReturn == 1) {
        m_color = record.rgbResult;
    } else {
        m_extendedError = ColorChooser::extendedError();
    }
    m_cancel = TruthFalse;
}

void clsCommonDialog::ShowHelp()
{
    m_action = ActionShowHelp;
    m_apiReturn = 0;
    m_extendedError = 0;
}

QString clsCommonDialog::StripNull(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QString clsCommonDialog::ConvertFilter(const QString &text)
{
    QString converted = text;
    // "a|b" becomes a, NUL, b, NUL; an empty text becomes a single NUL.
    converted.replace(QLatin1Char('|'), QChar(u'\0'));
    converted.append(QChar(u'\0'));
    return converted;
}

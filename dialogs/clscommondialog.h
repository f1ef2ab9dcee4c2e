#pragma once

#include "colour/colorvalue.h"

#include <QString>
#include <QtGui/qwindowdefs.h>

class TestClsCommonDialog;

// The settings of one use of a common dialog, handed to the dialog and filled with its
// outcome. Only the colour dialog and the help call have an operation; the other settings
// are kept for callers and read by nothing here. Every getter returns what was stored; a new
// object holds 0, false and empty texts. ShowColor and ShowHelp report nothing but their
// fields: a dialog that fails to open reads as a Cancel.
class clsCommonDialog
{
public:
    // A truth value as it is stored and compared: true is -1, false 0.
    using Truth = qint16;
    static constexpr Truth TruthTrue = -1;
    static constexpr Truth TruthFalse = 0;

    // What Action() reads after each operation.
    static constexpr qint16 ActionShowColor = 3;
    static constexpr qint16 ActionShowHelp = 6;

    // Opens the colour dialog over hwndOwner, starting from Color. Afterwards APIReturn is 1
    // after OK (Color then holds the colour chosen) and 0 after Cancel; Cancel is true only
    // for a Cancel with CancelError true. The sixteen custom colours are white every time.
    void ShowColor();
    // There is no help system to call: sets Action, APIReturn 0 and ExtendedError 0.
    void ShowHelp();

    qint16 Action() const { return m_action; }
    Truth Cancel() const { return m_cancel; }
    Truth CancelError() const { return m_cancelError; }
    // Any nonzero value is true and is stored as -1, as for every truth value below.
    void setCancelError(Truth value) { m_cancelError = normalised(value); }
    ColorValue Color() const { return m_color; }
    void setColor(ColorValue value) { m_color = value; }
    qint32 Copies() const { return m_copies; }
    void setCopies(qint32 value) { m_copies = value; }
    QString DefaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString &value) { m_defaultExt = value; }
    QString DialogTitle() const { return m_dialogTitle; }
    void setDialogTitle(const QString &value) { m_dialogTitle = value; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString &value) { m_fileName = value; }
    QString FileTitle() const { return m_fileTitle; }
    QString Filter() const { return m_filter; }
    void setFilter(const QString &value) { m_filter = value; }
    qint16 FilterIndex() const { return m_filterIndex; }
    void setFilterIndex(qint16 value) { m_filterIndex = value; }
    qint32 flags() const { return m_flags; }
    void setFlags(qint32 value) { m_flags = value; }
    Truth FontBold() const { return m_fontBold; }
    void setFontBold(Truth value) { m_fontBold = normalised(value); }
    Truth FontItalic() const { return m_fontItalic; }
    void setFontItalic(Truth value) { m_fontItalic = normalised(value); }
    QString FontName() const { return m_fontName; }
    void setFontName(const QString &value) { m_fontName = value; }
    qint32 FontSize() const { return m_fontSize; }
    void setFontSize(qint32 value) { m_fontSize = value; }
    Truth FontStrikethru() const { return m_fontStrikethru; }
    void setFontStrikethru(Truth value) { m_fontStrikethru = normalised(value); }
    Truth FontUnderline() const { return m_fontUnderline; }
    void setFontUnderline(Truth value) { m_fontUnderline = normalised(value); }
    qint32 FromPage() const { return m_fromPage; }
    void setFromPage(qint32 value) { m_fromPage = value; }
    qint32 hdc() const { return m_hdc; }
    qint32 HelpCommand() const { return m_helpCommand; }
    void setHelpCommand(qint32 value) { m_helpCommand = value; }
    QString HelpContext() const { return m_helpContext; }
    void setHelpContext(const QString &value) { m_helpContext = value; }
    QString HelpFile() const { return m_helpFile; }
    void setHelpFile(const QString &value) { m_helpFile = value; }
    QString HelpKey() const { return m_helpKey; }
    void setHelpKey(const QString &value) { m_helpKey = value; }
    QString InitDir() const { return m_initDir; }
    void setInitDir(const QString &value) { m_initDir = value; }
    qint32 Max() const { return m_max; }
    void setMax(qint32 value) { m_max = value; }
    qint32 MaxFileSize() const { return m_maxFileSize; }
    void setMaxFileSize(qint32 value) { m_maxFileSize = value; }
    qint32 Min() const { return m_min; }
    void setMin(qint32 value) { m_min = value; }
    Truth PrinterDefault() const { return m_printerDefault; }
    void setPrinterDefault(Truth value) { m_printerDefault = normalised(value); }
    qint32 ToPage() const { return m_toPage; }
    void setToPage(qint32 value) { m_toPage = value; }
    // The native id of the owner window: QWidget::winId() of it or of any widget in it.
    WId hwndOwner() const { return m_hwndOwner; }
    void setHwndOwner(WId value) { m_hwndOwner = value; }
    qint32 APIReturn() const { return m_apiReturn; }
    qint32 ExtendedError() const { return m_extendedError; }

private:
    friend class TestClsCommonDialog;

    static Truth normalised(Truth value) { return value ? TruthTrue : TruthFalse; }
    // The text before its first NUL character; a text without one is returned whole.
    static QString StripNull(const QString &text);
    // Every "|" becomes a NUL character, and one NUL character ends the text.
    static QString ConvertFilter(const QString &text);

    qint16 m_action = 0;
    Truth m_cancel = TruthFalse;
    Truth m_cancelError = TruthFalse;
    ColorValue m_color = 0;
    qint32 m_copies = 0;
    QString m_defaultExt;
    QString m_dialogTitle;
    QString m_fileName;
    QString m_fileTitle;
    QString m_filter;
    qint16 m_filterIndex = 0;
    qint32 m_flags = 0;
    Truth m_fontBold = TruthFalse;
    Truth m_fontItalic = TruthFalse;
    QString m_fontName;
    qint32 m_fontSize = 0;
    Truth m_fontStrikethru = TruthFalse;
    Truth m_fontUnderline = TruthFalse;
    qint32 m_fromPage = 0;
    qint32 m_hdc = 0;
    qint32 m_helpCommand = 0;
    QString m_helpContext;
    QString m_helpFile;
    QString m_helpKey;
    QString m_initDir;
    qint32 m_max = 0;
    qint32 m_maxFileSize = 0;
    qint32 m_min = 0;
    Truth m_printerDefault = TruthFalse;
    qint32 m_toPage = 0;
    WId m_hwndOwner = 0;
    qint32 m_apiReturn = 0;
    qint32 m_extendedError = 0;
};

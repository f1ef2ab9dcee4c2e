/*
 * Checks clsCommonDialog: its stored properties, its colour dialog, its help call and its two text
 * helpers. The colour tests open a real modal QColorDialog, so a DialogAnswer has to exist before
 * ShowColor is called; it acts from inside the dialog's event loop, and ShowColor returns once the
 * dialog is closed. Results are then read back from the object through Action, APIReturn, Cancel
 * and Color. Custom colours are static state of QColorDialog and outlive any one dialog, which is
 * why one test sets them up and looks at them between rounds.
 */
#include "dialogs/clscommondialog.h"
#include "modalanswer.h"

#include <QApplication>
#include <QColorDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Red is in the low byte, so this is red 0x99, green 0x66, blue 0x33. Three different bytes make a
// swap of red and blue show.
constexpr ColorValue Start = 0x00336699;
const QColor White(255, 255, 255);

using DialogAnswer = ModalAnswer<QColorDialog>;

// How the colour dialog is left: its OK or Cancel button, the Escape key, its close box.
enum class Answer { Ok, Cancel, Escape, Close };

// Reads the slots QColorDialog shares across the whole program, so it works with or without an
// open dialog.
QList<QColor> customColours()
{
    QList<QColor> colours;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        colours.append(QColorDialog::customColor(i));
    return colours;
}

// The length matters as well as the colour: comparing with customColours() fails unless
// QColorDialog has exactly 16 slots.
QList<QColor> whites()
{
    return QList<QColor>(16, White);
}

} // namespace

// Qt Test runs each private slot as a test, and first calls the slot of the same name ending in
// _data, if there is one, to fill its table.
class TestClsCommonDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newObjectIsEmpty();
    void settersStoreOnlyTheirField();
    void truthValues_data();
    void truthValues();
    void showColor_data();
    void showColor();
    void cancelIsClearedByALaterOk();
    void customColoursAlwaysWhite();
    void showHelp();
    void actionAfterEachOperation();
    void stripNull_data();
    void stripNull();
    void convertFilter_data();
    void convertFilter();
};

// The baseline for the other tests: numbers are zero, texts empty, truth values false and the
// colour black before anything is set or shown. The object is const, so each getter read here must
// be callable without changing it.
void TestClsCommonDialog::newObjectIsEmpty()
{
    const clsCommonDialog d;
    QCOMPARE(d.Action(), qint16(0));
    QCOMPARE(d.Cancel(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.CancelError(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.Color(), ColorBlack);
    QCOMPARE(d.Copies(), 0);
    QVERIFY(d.DefaultExt().isEmpty());
    QVERIFY(d.DialogTitle().isEmpty());
    QVERIFY(d.FileName().isEmpty());
    QVERIFY(d.FileTitle().isEmpty());
    QVERIFY(d.Filter().isEmpty());
    QCOMPARE(d.FilterIndex(), qint16(0));
    QCOMPARE(d.flags(), 0);
    QCOMPARE(d.FontBold(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.FontItalic(), clsCommonDialog::TruthFalse);
    QVERIFY(d.FontName().isEmpty());
    QCOMPARE(d.FontSize(), 0);
    QCOMPARE(d.FontStrikethru(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.FontUnderline(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.FromPage(), 0);
    QCOMPARE(d.hdc(), 0);
    QCOMPARE(d.HelpCommand(), 0);
    QVERIFY(d.HelpContext().isEmpty());
    QVERIFY(d.HelpFile().isEmpty());
    QVERIFY(d.HelpKey().isEmpty());
    QVERIFY(d.InitDir().isEmpty());
    QCOMPARE(d.Max(), 0);
    QCOMPARE(d.MaxFileSize(), 0);
    QCOMPARE(d.Min(), 0);
    QCOMPARE(d.PrinterDefault(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.ToPage(), 0);
    QCOMPARE(d.hwndOwner(), WId(0));
    QCOMPARE(d.APIReturn(), 0);
    QCOMPARE(d.ExtendedError(), 0);
}

void TestClsCommonDialog::settersStoreOnlyTheirField()
{
    // Distinct values everywhere, so a setter writing the wrong field shows.
    clsCommonDialog d;
    // 16711690 is 0xFF000A, blue 255 and red 10, a value no other setter here uses.
    d.setColor(16711690);
    d.setCopies(2);
    d.setDefaultExt(QStringLiteral("ext"));
    d.setDialogTitle(QStringLiteral("title"));
    d.setFileName(QStringLiteral("name"));
    d.setFilter(QStringLiteral("a|b"));
    // Negative on purpose, as is Min below, to show that the sign survives storing.
    d.setFilterIndex(-3);
    d.setFlags(4);
    // True is stored as -1. Italic and strikethrough are left unset, so a setter that wrote to a
    // neighbouring font field would turn one of them true below.
    d.setFontBold(-1);
    d.setFontName(QStringLiteral("font"));
    d.setFontSize(5);
    d.setFontUnderline(-1);
    d.setFromPage(6);
    d.setHelpCommand(7);
    d.setHelpContext(QStringLiteral("context"));
    d.setHelpFile(QStringLiteral("help"));
    d.setHelpKey(QStringLiteral("key"));
    d.setInitDir(QStringLiteral("dir"));
    d.setMax(8);
    d.setMaxFileSize(9);
    d.setMin(-10);
    d.setToPage(11);
    d.setHwndOwner(12);

    QCOMPARE(d.Color(), 16711690);
    QCOMPARE(d.Copies(), 2);
    QCOMPARE(d.DefaultExt(), QStringLiteral("ext"));
    QCOMPARE(d.DialogTitle(), QStringLiteral("title"));
    QCOMPARE(d.FileName(), QStringLiteral("name"));
    // Nothing has set the file title; it must stay empty even though a file name was stored.
    QVERIFY(d.FileTitle().isEmpty());
    QCOMPARE(d.Filter(), QStringLiteral("a|b"));
    QCOMPARE(d.FilterIndex(), qint16(-3));
    QCOMPARE(d.flags(), 4);
    QCOMPARE(d.FontBold(), clsCommonDialog::TruthTrue);
    QCOMPARE(d.FontItalic(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.FontName(), QStringLiteral("font"));
    QCOMPARE(d.FontSize(), 5);
    QCOMPARE(d.FontStrikethru(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.FontUnderline(), clsCommonDialog::TruthTrue);
    QCOMPARE(d.FromPage(), 6);
    QCOMPARE(d.hdc(), 0);
    QCOMPARE(d.HelpCommand(), 7);
    QCOMPARE(d.HelpContext(), QStringLiteral("context"));
    QCOMPARE(d.HelpFile(), QStringLiteral("help"));
    QCOMPARE(d.HelpKey(), QStringLiteral("key"));
    QCOMPARE(d.InitDir(), QStringLiteral("dir"));
    QCOMPARE(d.Max(), 8);
    QCOMPARE(d.MaxFileSize(), 9);
    QCOMPARE(d.Min(), -10);
    QCOMPARE(d.PrinterDefault(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.ToPage(), 11);
    QCOMPARE(d.hwndOwner(), WId(12));
    // The remaining fields were not set and no operation has run, so they must still hold their
    // starting values.
    QCOMPARE(d.CancelError(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.Action(), qint16(0));
    QCOMPARE(d.Cancel(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.APIReturn(), 0);
    QCOMPARE(d.ExtendedError(), 0);
}

// Any nonzero value has to come back as -1, so that callers can compare with TruthTrue: 1 and 2
// both turn into -1, and 0 stays 0.
void TestClsCommonDialog::truthValues_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("true") << -1 << -1;
    QTest::newRow("false") << 0 << 0;
    QTest::newRow("C++ true") << 1 << -1;
    QTest::newRow("other nonzero") << 2 << -1;
}

void TestClsCommonDialog::truthValues()
{
    QFETCH(int, value);
    QFETCH(int, stored);
    clsCommonDialog d;
    // The cast lets values such as 2 reach the setter, which takes a Truth and not an int.
    d.setCancelError(clsCommonDialog::Truth(value));
    d.setPrinterDefault(clsCommonDialog::Truth(value));
    QCOMPARE(int(d.CancelError()), stored);
    QCOMPARE(int(d.PrinterDefault()), stored);
}

// OK gives an API return of 1 and takes the dialog's colour. Leaving in any other way gives 0 and
// keeps Start, and Cancel becomes -1 only if CancelError was true.
void TestClsCommonDialog::showColor_data()
{
    QTest::addColumn<bool>("cancelError");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QColor>("choice"); // set in the dialog before OK; none: OK on what it shows
    QTest::addColumn<bool>("withOwner");
    QTest::addColumn<int>("apiReturn");
    QTest::addColumn<int>("cancel");
    QTest::addColumn<ColorValue>("color");

    // MakeColor puts red lowest: 255 * 65536 + 10 = 16711690.
    const ColorValue chosen = MakeColor(10, 0, 255);
    // A default-constructed QColor is invalid, which the test reads as leaving the dialog's colour
    // alone.
    const QColor violet(10, 0, 255), black(0, 0, 0), white(255, 255, 255), none;
    // clang-format off
    QTest::newRow("OK on 10/0/255")                    << true  << Answer::Ok     << violet << true  << 1 << 0  << chosen;
    QTest::newRow("OK on 10/0/255, CancelError false") << false << Answer::Ok     << violet << true  << 1 << 0  << chosen;
    QTest::newRow("OK on 10/0/255 without owner")      << true  << Answer::Ok     << violet << false << 1 << 0  << chosen;
    QTest::newRow("OK on the starting colour")         << true  << Answer::Ok     << none   << true  << 1 << 0  << Start;
    QTest::newRow("OK on black")                       << true  << Answer::Ok     << black  << true  << 1 << 0  << ColorBlack;
    QTest::newRow("OK on white")                       << true  << Answer::Ok     << white  << true  << 1 << 0  << ColorWhite;
    QTest::newRow("Cancel, CancelError true")          << true  << Answer::Cancel << none   << true  << 0 << -1 << Start;
    QTest::newRow("Cancel, CancelError false")         << false << Answer::Cancel << none   << true  << 0 << 0  << Start;
    QTest::newRow("Escape, CancelError true")          << true  << Answer::Escape << none   << true  << 0 << -1 << Start;
    QTest::newRow("Close, CancelError false")          << false << Answer::Close  << none   << true  << 0 << 0  << Start;
    // clang-format on
}

// Runs one row: sets up the object, answers the dialog in the row's way, then checks what the
// object reports.
void TestClsCommonDialog::showColor()
{
    QFETCH(bool, cancelError);
    QFETCH(Answer, answer);
    QFETCH(QColor, choice);
    QFETCH(bool, withOwner);
    QFETCH(int, apiReturn);
    QFETCH(int, cancel);
    QFETCH(ColorValue, color);

    QWidget owner;
    owner.show();
    // The owner is handed over as a window id, and the dialog's parent is compared with this
    // widget below, so the window must really exist first.
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    clsCommonDialog d;
    if (withOwner)
        d.setHwndOwner(owner.winId());
    d.setCancelError(cancelError ? clsCommonDialog::TruthTrue : clsCommonDialog::TruthFalse);
    d.setColor(Start);

    // Filled in from inside the dialog but checked after ShowColor returns: a failing QCOMPARE in
    // the lambda would leave only the lambda, and the test would run on.
    QColor shownFirst;
    QWidget *parent = nullptr;
    DialogAnswer answering([&](QColorDialog *dialog) {
        shownFirst = dialog->currentColor();
        parent = dialog->parentWidget();
        switch (answer) {
        case Answer::Ok:
            // With no choice OK is pressed on the colour shown at the start, which must come back
            // unchanged.
            if (choice.isValid())
                dialog->setCurrentColor(choice);
            dialog->accept();
            break;
        case Answer::Cancel:
            dialog->reject();
            break;
        case Answer::Escape:
            // Sent as a key press, not as reject(), so the dialog's own key handling is tested
            // too.
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Answer::Close:
            dialog->close();
            break;
        }
    });
    d.ShowColor();

    QVERIFY(answering.answered());
    // Start taken apart: 0x99 from the low byte is red, 0x66 green, 0x33 blue.
    QCOMPARE(shownFirst, QColor(0x99, 0x66, 0x33));
    QCOMPARE(parent, withOwner ? &owner : nullptr);
    QCOMPARE(d.Action(), clsCommonDialog::ActionShowColor);
    QCOMPARE(d.APIReturn(), apiReturn);
    QCOMPARE(d.ExtendedError(), 0);
    QCOMPARE(int(d.Cancel()), cancel);
    QCOMPARE(d.Color(), color);
    // No dialog may stay modal, or it would block the windows of the next row.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Cancel describes the latest dialog only: the same object is cancelled first and then accepted,
// and the second result must replace the first.
void TestClsCommonDialog::cancelIsClearedByALaterOk()
{
    clsCommonDialog d;
    d.setCancelError(clsCommonDialog::TruthTrue);
    {
        // The block ends this answer before the next begins. If no dialog had appeared, its timer
        // would still be running and could answer the second one.
        DialogAnswer answering([](QColorDialog *dialog) { dialog->reject(); });
        d.ShowColor();
        QVERIFY(answering.answered());
    }
    QCOMPARE(d.Cancel(), clsCommonDialog::TruthTrue);
    {
        DialogAnswer answering([](QColorDialog *dialog) {
            dialog->setCurrentColor(QColor(1, 2, 3));
            dialog->accept();
        });
        d.ShowColor();
        QVERIFY(answering.answered());
    }
    QCOMPARE(d.Cancel(), clsCommonDialog::TruthFalse);
    // 3 * 65536 + 2 * 256 + 1 = 197121.
    QCOMPARE(d.Color(), MakeColor(1, 2, 3));
    QCOMPARE(d.APIReturn(), 1);
}

// The dialog must open with white custom colours whatever was there before, and leave them white
// whatever the user added.
void TestClsCommonDialog::customColoursAlwaysWhite()
{
    // As if another program had left custom colours in the shared Qt settings.
    QColorDialog::setCustomColor(3, QColor(0, 0, 255));

    // The first round meets the blue slot set above, the second whatever the first round's added
    // colour left behind.
    for (int round = 0; round < 2; ++round) {
        QList<QColor> shown;
        bool added = false;
        DialogAnswer answering([&](QColorDialog *dialog) {
            shown = customColours();
            // The user adds a custom colour the way the dialog offers it.
            dialog->setCurrentColor(QColor(200, 10, 20));
            // The dialog gives no direct access to this button, so it is found by its label. That
            // works only with Qt's English texts, and the check on added below reports it if no
            // label matches.
            const auto buttons = dialog->findChildren<QPushButton *>();
            for (QPushButton *button : buttons) {
                if (button->text().contains(QLatin1String("Custom"))) {
                    button->click();
                    added = true;
                }
            }
            dialog->accept();
        });
        clsCommonDialog d;
        d.ShowColor();
        QVERIFY(answering.answered());
        QVERIFY2(added, "no button to add a custom colour");
        // The colours seen while the dialog was open show the reset before it; the next line shows
        // the reset after it.
        QCOMPARE(shown, whites());
        QCOMPARE(customColours(), whites());
    }

    // Qt writes its custom colours to the user's settings; what it wrote is white.
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        const QVariant stored = settings.value(QStringLiteral("Qt/customColors/%1").arg(i));
        // A slot Qt has not written has no entry and is passed over. An entry is a QRgb number,
        // whose alpha the QColor constructor ignores.
        if (stored.isValid())
            QCOMPARE(QColor(QRgb(stored.toUInt())), White);
    }
}

void TestClsCommonDialog::showHelp()
{
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // Counted before either call, so that a window left over by the colour dialog or opened by
    // ShowHelp shows up as a difference at the end.
    const auto windowsBefore = QApplication::topLevelWidgets().size();

    clsCommonDialog d;
    d.setHwndOwner(owner.winId());
    d.setHelpFile(QStringLiteral("help.hlp"));
    d.setHelpCommand(3);
    // A colour dialog first, so that ShowHelp has results of its own to reset.
    {
        DialogAnswer answering([](QColorDialog *dialog) { dialog->accept(); });
        d.ShowColor();
    }
    QCOMPARE(d.APIReturn(), 1);

    // The API return goes from 1 back to 0 here, which proves that ShowHelp resets it and does not
    // merely leave it alone.
    d.ShowHelp();
    QCOMPARE(d.Action(), clsCommonDialog::ActionShowHelp);
    QCOMPARE(d.APIReturn(), 0);
    QCOMPARE(d.ExtendedError(), 0);
    QCOMPARE(d.Cancel(), clsCommonDialog::TruthFalse);
    QCOMPARE(d.Color(), ColorBlack);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Lets a window whose opening was only queued appear before the count is taken.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
}

// Help and colour calls alternate so that each check needs a new value; a call that failed to
// record its action would leave the one before it. A cancelled colour dialog counts as an action
// just like an accepted one.
void TestClsCommonDialog::actionAfterEachOperation()
{
    clsCommonDialog d;
    d.ShowHelp();
    QCOMPARE(d.Action(), clsCommonDialog::ActionShowHelp);
    {
        DialogAnswer answering([](QColorDialog *dialog) { dialog->reject(); });
        d.ShowColor();
    }
    QCOMPARE(d.Action(), clsCommonDialog::ActionShowColor);
    d.ShowHelp();
    QCOMPARE(d.Action(), clsCommonDialog::ActionShowHelp);
    {
        DialogAnswer answering([](QColorDialog *dialog) { dialog->accept(); });
        d.ShowColor();
    }
    QCOMPARE(d.Action(), clsCommonDialog::ActionShowColor);
}

void TestClsCommonDialog::stripNull_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");
    // The length has to be given, since fromUtf16 would otherwise stop at the first NUL and the
    // row would test nothing: 3 + 1 + 3 = 7 units.
    QTest::newRow("NUL in the middle") << QString::fromUtf16(u"abc\0def", 7) << "abc";
    QTest::newRow("first of two NULs") << QString::fromUtf16(u"a\0b\0", 4) << "a";
    QTest::newRow("NUL first") << QString::fromUtf16(u"\0abc", 4) << "";
    QTest::newRow("no NUL: whole text") << "abc"
                                        << "abc";
    QTest::newRow("empty") << ""
                           << "";
}

void TestClsCommonDialog::stripNull()
{
    QFETCH(QString, text);
    QFETCH(QString, stripped);
    QCOMPARE(clsCommonDialog::StripNull(text), stripped);
}

// Each bar becomes a NUL and one more NUL ends the text, so the result is one character longer
// than the input: 3 for two bars, and 1 even for an empty filter.
void TestClsCommonDialog::convertFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("converted");
    QTest::newRow("a|b") << "a|b" << QString::fromUtf16(u"a\0b\0", 4);
    QTest::newRow("empty") << "" << QString::fromUtf16(u"\0", 1);
    QTest::newRow("only bars") << "||" << QString::fromUtf16(u"\0\0\0", 3);
    QTest::newRow("no bar") << QStringLiteral("テキスト")
                            << QStringLiteral("テキスト") + QChar(u'\0');
    // 4 + 5 + 3 + 3 = 15 characters of text, three bars and the closing NUL make 19.
    QTest::newRow("filter pairs") << "Text|*.txt|All|*.*"
                                  << QString::fromUtf16(u"Text\0*.txt\0All\0*.*\0", 19);
}

void TestClsCommonDialog::convertFilter()
{
    QFETCH(QString, text);
    QFETCH(QString, converted);
    const QString result = clsCommonDialog::ConvertFilter(text);
    // Checked first because a missing or extra NUL at the end is easier to read as two lengths
    // than in the printed strings.
    QCOMPARE(result.size(), converted.size());
    QCOMPARE(result, converted);
}

// Creates a QApplication, which the widgets and dialogs above need.
QTEST_MAIN(TestClsCommonDialog)
#include "tst_clscommondialog.moc"

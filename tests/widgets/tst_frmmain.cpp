/*
 * Drives the real main window through menu commands, keys, mouse clicks and accessibility calls,
 * then checks bar values, status panels, the clipboard, history swatches, the settings file and
 * rendered pixels. Qt Test runs a _data function first to build rows; then, for each row, init()
 * makes the window, the test of the same name fetches its columns, and cleanup() deletes the
 * window. Process-wide state such as the clipboard outlives a row, so tests set it before they
 * rely on it. Where a command opens a modal dialog, a timer or an answer is armed before the
 * trigger, because the trigger returns after the dialog has closed.
 */
#include "capture/frmcapture.h"
#include "colour/qtcolor.h"
#include "colour/recordlist.h"
#include "dapplewick/version.h"
#include "frmmainhelpers.h"
#include "mainwindow/frmmain.h"
#include "modalanswer.h"
#include "widgets/panelstatusbar.h"
#include "widgets/picturebox.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

// An item of a menu: the window's command it is (none for a separator), its object name, and
// for a command its text, shortcut and whether it is checkable.
struct MenuItem
{
    // A pointer to member rather than a QAction, because menus_data() builds its rows before
    // init() has made the window. It is resolved against m_window inside the test.
    QAction *(frmMain::*command)() const;
    const char *name;
    // Points at a string literal, so it needs no owner. It is null-terminated UTF-16, as
    // QString::fromUtf16() expects when no length is given.
    const char16_t *text;
    // The empty default matches a command without a shortcut, because an empty key sequence
    // converts to an empty string.
    const char *shortcut = "";
    bool checkable = false;
};
using MenuItems = QList<MenuItem>;

// The three ways to the copy command.
enum class CopyRoute { Menu, Shortcut, Button };

// What stands beside the program under the readme's name.
enum class Beside { Nothing, File, Folder };

// What is wrong with a sunken box as drawn at box in shot, or nothing: along every side, at
// every point between the corners, one of the border's two lines must differ from the fill, or
// that stretch of the frame vanishes into it; inside the border every pixel not under a child
// is the fill.
QString frameFault(const QImage &shot, const QRect &box, const QColor &fill,
                   const QRegion &children)
{
    // The edge checks below look at exactly two lines a side, so they fit a border of width 2 and
    // would have to change with it.
    const int border = PictureBox::BorderWidth;
    // QColor::rgb() has alpha 255 and QImage::pixel() includes the pixel's alpha, so a transparent
    // pixel counts as different from the fill even if its red, green and blue match.
    const auto differs = [&](int x, int y) {
        return shot.pixel(x, y) != fill.rgb();
    };
    // QRect::right() is the last column inside the box, so the two corners are left out: a box 33
    // wide at x 0 is checked from x 1 to x 31. A column fails when both of its border pixels equal
    // the fill; one of them may.
    for (int x = box.left() + 1; x < box.right(); ++x) {
        if (!differs(x, box.top()) && !differs(x, box.top() + 1))
            return QStringLiteral("top edge lost at x %1").arg(x - box.left());
        if (!differs(x, box.bottom()) && !differs(x, box.bottom() - 1))
            return QStringLiteral("bottom edge lost at x %1").arg(x - box.left());
    }
    // The same test turned on its side: a box 17 high at y 0 is checked from y 1 to y 15, two
    // pixels deep from the left and from the right.
    for (int y = box.top() + 1; y < box.bottom(); ++y) {
        if (!differs(box.left(), y) && !differs(box.left() + 1, y))
            return QStringLiteral("left edge lost at y %1").arg(y - box.top());
        if (!differs(box.right(), y) && !differs(box.right() - 1, y))
            return QStringLiteral("right edge lost at y %1").arg(y - box.top());
    }
    // Takes the border off all four sides, so with a border of 2 a box of 33 x 17 leaves 29 x 13
    // pixels to check.
    const QRect inside = box.adjusted(border, border, -border, -border);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // The child region is in the box's own coordinates while x and y are those of the
            // picture, hence the subtraction. With an empty region no pixel is exempt.
            if (!children.contains(QPoint(x, y) - box.topLeft()) && differs(x, y))
                return QStringLiteral("inside at %1,%2 is %3")
                    .arg(x - box.left())
                    .arg(y - box.top())
                    .arg(shot.pixelColor(x, y).name());
        }
    }
    // The null string means no fault; the caller tests for it with isEmpty().
    return {};
}

} // namespace

// Each test gets a fresh window in an empty folder of its own, with auto-copy off
// unless the test turns it on.
class TestFrmMain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these two by name and runs them around every row of every test. The _data
    // slots run outside that pair, so they must not touch m_window or m_dir.
    void init();
    void cleanup();

    void caption();
    void endingSavesOnce_data();
    void endingSavesOnce();
    void oneCaptureAtATime();
    void captureOverlayMadeOnce();
    void storedPlace_data();
    void storedPlace();
    void colorChange_data();
    void colorChange();
    void arrowStepCopiesWithAutoCopy();
    void autoCopyOffLeavesClipboard();
    void sameValueRaisesNothing();
    void threeBarsGiveFourRefreshes();
    void draggedThumbRefreshesOnRelease();
    void scrollKeys_data();
    void scrollKeys();
    void recallOrderAndRefreshes_data();
    void recallOrderAndRefreshes();
    void menus_data();
    void menus();
    void toolbarButtons();
    void geometry_data();
    void geometry();
    void tabOrder();
    void accessibleControls_data();
    void accessibleControls();
    void everyFocusableControlIsNamed();
    void swatchPressThroughAccessibility();
    void toolbarButtonsNamedByCommand_data();
    void toolbarButtonsNamedByCommand();

    void copyRoutesAgree_data();
    void copyRoutesAgree();
    void copyOfHeldColourKeepsHistory();
    void recallOfCurrentColourRefreshesOnce();
    void recallWhiteSwatch();
    void autoCopyToggleCopiesNothing();
    void clearQuestion_data();
    void clearQuestion();
    void dialogColour_data();
    void dialogColour();
    void readme_data();
    void readme();
    void sunkenFrames_data();
    void sunkenFrames();

private:
    // The named widget's rectangle in the central widget's coordinates, the same ones a grab of
    // the central widget uses.
    QRect clientRect(const char *name) const;

    // Both are owned here, made in init() and deleted in cleanup(), and null in between.
    QTemporaryDir *m_dir = nullptr;
    frmMain *m_window = nullptr;
};

// The folder comes first because the window is opened on its path. Waiting for exposure means that
// the tests start with a window that is really on the screen.
void TestFrmMain::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_window = openWindow(m_dir->path());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestFrmMain::caption()
{
    // The version of project(), by way of the header the build makes from it.
    QCOMPARE(m_window->windowTitle(),
             QStringLiteral(u"ソメトリ v") + QLatin1String(DAPPLEWICK_VERSION_STRING));
}

// Both ways of ending must save alike; the test then tries both once more after the first.
void TestFrmMain::endingSavesOnce_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("exit command") << true;
    QTest::newRow("close box") << false;
}

// Proves the single save by emptying the file after the first ending: if a later ending saved
// again, the size would no longer be 0.
void TestFrmMain::endingSavesOnce()
{
    QFETCH(bool, byMenu);
    const QString path = QDir(m_dir->path()).filePath(QStringLiteral("Dapplewick.ini"));
    // Opening the window must not create the file, otherwise its presence later would not show
    // that ending the program wrote it.
    QVERIFY(!QFile::exists(path));
    // Three different values, so that a key saved from the wrong bar shows up in the comparison
    // below.
    setBars(m_window, {1, 2, 3});
    if (byMenu)
        m_window->mnu_file_end()->trigger();
    else
        m_window->close();
    // Closed, and the settings written: all seventeen keys.
    QVERIFY(!m_window->isVisible());
    QFile file(path);
    // Text: the lines whatever their ending (CR LF on Windows).
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Section headers and the empty piece after a final line break hold no equals sign, so the
    // count below sees key lines alone.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(std::count_if(lines.begin(), lines.end(),
                           [](const QByteArray &l) { return l.contains('='); }),
             17);
    QVERIFY(lines.contains("Red=1") && lines.contains("Blue=3"));
    // A QFile that is still open refuses a second open(), so it is closed before it is reopened
    // for truncation.
    file.close();
    // Only once: a second ending writes nothing more.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    // Both routes are tried, whichever one the row used first, so neither may save after the
    // other. The QFileInfo below is new and so reads the size afresh.
    m_window->mnu_file_end()->trigger();
    m_window->close();
    QCOMPARE(QFileInfo(path).size(), 0);
}

// Queues a click, starts a pick by command, and counts the overlays that open until the queue has
// been worked off.
void TestFrmMain::oneCaptureAtATime()
{
    // A click on the pipette button that waits in the queue while the pick starts (a person
    // clicking twice) must not start a second pick inside the first.
    QWidget *button = m_window->Toolbar1()->widgetForAction(m_window->mnu_edit_capture());
    QVERIFY(button);
    const QPointF inside = QRectF(button->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Posted events wait in the queue until an event loop runs, which first happens inside the
        // pick. Qt takes ownership of a posted event, so nothing here deletes it.
        QCoreApplication::postEvent(button,
                                    new QMouseEvent(type, inside, button->mapToGlobal(inside),
                                                    Qt::LeftButton, Qt::LeftButton,
                                                    Qt::NoModifier));
    }
    // Every overlay that opens is counted and closed, however many there are.
    int overlays = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // The comparison adds 1 for a capture overlay and 0 for another modal widget, which is
            // closed all the same so that the test cannot hang on it.
            overlays += qobject_cast<frmCapture *>(modal) != nullptr;
            modal->close();
        }
    });
    // Must be running before the trigger: the call does not return until the overlay is closed,
    // and this timer is what closes it.
    closer.start(5);
    m_window->mnu_edit_capture()->trigger();
    // Delivers whatever is left of the queued click while the timer still runs, so a second pick
    // started here would be counted and closed too instead of blocking the test.
    QCoreApplication::processEvents();
    closer.stop();
    QCOMPARE(overlays, 1);
}

// Follows the overlays of two windows: init() made the first, and the second is built here so that
// the moment its overlay appears can be watched.
void TestFrmMain::captureOverlayMadeOnce()
{
    // Not on the way to the first paint: made afterwards, when the program is idle, with its
    // window, and hidden; every pick shows that one overlay.
    const auto overlays = [] {
        QList<frmCapture *> found;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *overlay = qobject_cast<frmCapture *>(w))
                found.append(overlay);
        }
        return found;
    };
    // The window of init() has made its own by now.
    QTRY_COMPARE(int(overlays().size()), 1);
    // Remembers the first window's overlay, so that the one added by the second window can be told
    // apart from it.
    const QList<frmCapture *> before = overlays();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared after its folder and therefore destroyed before it. The window goes away at the end
    // of the test, also when a check returns early.
    auto window = std::make_unique<frmMain>(dir.path());
    window->show();
    // No event has been processed since show(), so an equal list proves that neither the
    // constructor nor show() makes the overlay. Moving this below the wait would lose that proof.
    QCOMPARE(overlays(), before);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // QTRY_COMPARE keeps processing events while it waits, which gives the idle work its chance to
    // run.
    QTRY_COMPARE(int(overlays().size()), 2);
    frmCapture *made = nullptr;
    for (frmCapture *overlay : overlays()) {
        if (!before.contains(overlay))
            made = overlay;
    }
    QVERIFY(made);
    // This attribute says that the native window already exists, which a widget that has merely
    // been constructed does not have until it is shown or asked for its window id.
    QVERIFY(made->testAttribute(Qt::WA_WState_Created));
    QVERIFY(made->isHidden());
    QList<frmCapture *> shown;
    QTimer closer;
    // Closes by Escape and notes which overlay was up. One that stayed open would be noted again
    // at the next tick, so the count of two also shows that a single Escape ends a pick.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *modal = qobject_cast<frmCapture *>(QApplication::activeModalWidget())) {
            shown.append(modal);
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    closer.start(5);
    // Two picks in a row: the first could pass with an overlay made on demand, the second shows
    // that it is kept and reused.
    for (int pick = 0; pick < 2; ++pick)
        window->mnu_edit_capture()->trigger();
    closer.stop();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0), made);
    QCOMPARE(shown.at(1), made);
    QCOMPARE(int(overlays().size()), 2);
    QVERIFY(made->isHidden());
}

// Places in pixels; the test converts them to the twips of the settings file. The second row is 2
// pixels above the screen and still counts as a usable place.
void TestFrmMain::storedPlace_data()
{
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("on the screen") << QPoint(40, 30) << true;
    QTest::newRow("partly above it") << QPoint(40, -2) << true;
    QTest::newRow("beyond its right edge") << QPoint(100000, 30) << false;
}

// Writes a settings file by hand, lets the constructor read it, checks the resulting place, then
// closes the window and checks what was written back.
void TestFrmMain::storedPlace()
{
    QFETCH(QPoint, stored);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(QDir(dir.path()).filePath(QStringLiteral("Dapplewick.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A pixel is 15 twips: the place 40, 30 is written as Top=450 and Left=600, and 40, -2 gives
    // Top=-30. The file has to be complete and closed before the window is constructed.
    file.write(QStringLiteral("[Window]\nTop=%1\nLeft=%2\n")
                   .arg(stored.y() * 15)
                   .arg(stored.x() * 15)
                   .toLatin1());
    file.close();
    // Declared after the folder, so it is destroyed while the folder still exists. It is not
    // shown; the constructor alone has to place it.
    frmMain window(dir.path());
    const QPoint place = window.frameGeometry().topLeft();
    if (kept) {
        QCOMPARE(place, stored);
    } else {
        // Centred on the screen, by whole halves.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(screen.contains(window.frameGeometry()));
        // A pixel of tolerance covers the rounding when the space left over is odd. The vertical
        // place is checked more loosely, by the containment above.
        QVERIFY(qAbs(place.x() - (screen.width() - window.frameGeometry().width()) / 2) <= 1);
    }

    // Saved as whole twips of the frame's place, a place above the screen as 0; a place kept
    // on the screen is written back as it was read.
    window.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // Worked through: the place 40, 30 gives Top=450 and Left=600 again, while 40, -2 gives
    // qMax(0, -30), so Top=0 with Left=600. Just the start of the file is compared, so this
    // section and these two keys must come first, in this order.
    const QString expected = QStringLiteral("[Window]\nTop=%1\nLeft=%2\n")
                                 .arg(qMax(0, place.y() * 15))
                                 .arg(place.x() * 15);
    QVERIFY2(saved.startsWith(expected.toLatin1()), saved.constData());
}

// Also runs after a failed check, because QVERIFY and QCOMPARE merely return from the test
// function.
void TestFrmMain::cleanup()
{
    // The window goes before the folder it was opened on, so its files are still in place while it
    // is being destroyed.
    delete m_window;
    m_window = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

// A missing widget gives an empty rectangle, which equals none of the expected ones, so the
// caller's comparison fails instead of a null pointer being used. mapTo() needs the central widget
// to be an ancestor of the named one.
QRect TestFrmMain::clientRect(const char *name) const
{
    auto *widget = m_window->findChild<QWidget *>(QLatin1String(name));
    if (!widget)
        return {};
    const QWidget *client = m_window->centralWidget();
    return QRect(widget->mapTo(client, QPoint(0, 0)), widget->size());
}

// The number holds red in its lowest byte: orange is 255 + 128 * 256 = 33023. The hex text runs
// the other way, red first, so the orange row would catch a swap of the two.
void TestFrmMain::colorChange_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("rgb");
    QTest::addColumn<QString>("hex");
    QTest::newRow("orange") << 255 << 128 << 0 << 33023 << QStringLiteral(u"R：255 G：128 B：0")
                            << QStringLiteral("#FF8000");
    QTest::newRow("black") << 0 << 0 << 0 << 0 << QStringLiteral(u"R：0 G：0 B：0")
                           << QStringLiteral("#000000");
    QTest::newRow("white") << 255 << 255 << 255 << 16777215
                           << QStringLiteral(u"R：255 G：255 B：255") << QStringLiteral("#FFFFFF");
}

void TestFrmMain::colorChange()
{
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(int, value);
    QFETCH(QString, rgb);
    QFETCH(QString, hex);
    setBars(m_window, {red, green, blue});
    // Called directly, so that the refresh runs even when a row's values are the ones the bars
    // already had.
    m_window->ColorChange();
    QCOMPARE(m_window->ToolPicture()->fillColor(), value);
    QCOMPARE(m_window->SBar()->panelText(1), rgb);
    QCOMPARE(m_window->SBar()->panelText(2), hex);

    // What the window shows, not only what it holds.
    const QImage shot = m_window->centralWidget()->grab().toImage();
    // This point is bare background: left of the bands, which start at x 16, below the two lines
    // at y 52 and 53, and above the status bar at y 185.
    QCOMPARE(shot.pixelColor(2, 120), QColor(red, green, blue));
    // The centre lies well inside the swatch's border, so its pixel is the fill.
    const QRect swatch = clientRect("ToolPicture");
    QCOMPARE(shot.pixelColor(swatch.center()), QColor(red, green, blue));
}

// One step up from 15 is 16, so the green pair turns from 0F to 10. A digit that failed to carry
// would show here.
void TestFrmMain::arrowStepCopiesWithAutoCopy()
{
    setBars(m_window, {0, 15, 0});
    m_window->mnu_edit_autocopy()->setChecked(true);
    // Made after the set-up, so the refreshes caused by setting the bars are not counted. The
    // other tests keep this order for the same reason.
    const Refreshes refreshes(m_window);
    m_window->Scroll_Green()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(refreshes.count(), 1);
    QCOMPARE(m_window->SBar()->panelText(2), QStringLiteral("#001000"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#001000"));

    // Every refresh copies, also for an unchanged colour.
    QGuiApplication::clipboard()->setText(QStringLiteral("elsewhere"));
    m_window->ColorChange();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#001000"));
}

// Tries both sources of a refresh, a bar that moves and a direct call. The page step is 16, so red
// goes from 1 to 17, which proves that the bar did move.
void TestFrmMain::autoCopyOffLeavesClipboard()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    setBars(m_window, {1, 2, 3});
    m_window->Scroll_Red()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(m_window->Scroll_Red()->value(), 17);
    m_window->ColorChange();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
}

// A slider reports a change when its value differs from the old one, so setting 30 over 30 must
// stay silent.
void TestFrmMain::sameValueRaisesNothing()
{
    setBars(m_window, {10, 20, 30});
    m_window->mnu_edit_autocopy()->setChecked(true);
    const Refreshes refreshes(m_window);
    m_window->Scroll_Blue()->setValue(30);
    QCOMPARE(refreshes.count(), 0);
}

void TestFrmMain::threeBarsGiveFourRefreshes()
{
    setBars(m_window, {0, 0, 0});
    m_window->mnu_edit_autocopy()->setChecked(true);
    const Refreshes refreshes(m_window);
    // The bars are set one after another and each change refreshes with the mix so far: red 10
    // gives 0A, green 20 gives 14, blue 30 gives 1E. The fourth entry is the refresh that
    // applyColour() makes itself at the end, with the same colour as the third.
    m_window->applyColour(MakeColor(10, 20, 30), frmMain::BarOrder::RedGreenBlue);
    QCOMPARE(refreshes.shown,
             (QStringList {QStringLiteral("#0A0000"), QStringLiteral("#0A1400"),
                           QStringLiteral("#0A141E"), QStringLiteral("#0A141E")}));
}

// While the thumb is held the position moves but the value waits, as in a slider without tracking;
// letting go turns the last position into the value.
void TestFrmMain::draggedThumbRefreshesOnRelease()
{
    setBars(m_window, {0, 0, 0});
    m_window->mnu_edit_autocopy()->setChecked(true);
    const Refreshes refreshes(m_window);
    QScrollBar *bar = m_window->Scroll_Red();
    bar->setSliderDown(true);
    // Visits 1, 21 and so on up to 181; the line after the loop adds the final 200, which is C8 in
    // hex.
    for (int position = 1; position <= 200; position += 20)
        bar->setSliderPosition(position);
    bar->setSliderPosition(200);
    QCOMPARE(refreshes.count(), 0);
    QCOMPARE(m_window->SBar()->panelText(2), QStringLiteral("#000000"));
    // Releasing commits the position in one step from 0 to 200, hence one refresh for the whole
    // drag.
    bar->setSliderDown(false);
    QCOMPARE(refreshes.count(), 1);
    QCOMPARE(m_window->SBar()->panelText(2), QStringLiteral("#C80000"));
}

void TestFrmMain::scrollKeys_data()
{
    // bar: 0 red, 1 green, 2 blue; the keys are spread over all three.
    QTest::addColumn<int>("bar");
    // Keys travel as plain integers and are turned back into Qt::Key in the test.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    // From here the rows cover the single step of 1, the page step of 16 and the limits 0 and 255.
    // A page step that would overshoot is cut off: 5 - 16 becomes 0 and 250 + 16 becomes 255.
    QTest::newRow("Left lowers") << 0 << int(Qt::Key_Left) << 128 << 127;
    QTest::newRow("Right raises") << 1 << int(Qt::Key_Right) << 128 << 129;
    QTest::newRow("Up lowers") << 2 << int(Qt::Key_Up) << 128 << 127;
    QTest::newRow("Down raises") << 0 << int(Qt::Key_Down) << 128 << 129;
    QTest::newRow("Page Up, 16 down") << 1 << int(Qt::Key_PageUp) << 128 << 112;
    QTest::newRow("Page Down, 16 up") << 2 << int(Qt::Key_PageDown) << 128 << 144;
    QTest::newRow("Home") << 0 << int(Qt::Key_Home) << 128 << 0;
    QTest::newRow("End") << 1 << int(Qt::Key_End) << 128 << 255;
    QTest::newRow("Page Up stops at 0") << 2 << int(Qt::Key_PageUp) << 5 << 0;
    QTest::newRow("Page Down stops at 255") << 0 << int(Qt::Key_PageDown) << 250 << 255;
    // At the ends nothing changes, so nothing refreshes.
    QTest::newRow("Left at 0") << 1 << int(Qt::Key_Left) << 0 << 0;
    QTest::newRow("Up at 0") << 2 << int(Qt::Key_Up) << 0 << 0;
    QTest::newRow("Page Up at 0") << 0 << int(Qt::Key_PageUp) << 0 << 0;
    QTest::newRow("Home at 0") << 1 << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("Right at 255") << 2 << int(Qt::Key_Right) << 255 << 255;
    QTest::newRow("Down at 255") << 0 << int(Qt::Key_Down) << 255 << 255;
    QTest::newRow("Page Down at 255") << 1 << int(Qt::Key_PageDown) << 255 << 255;
    QTest::newRow("End at 255") << 2 << int(Qt::Key_End) << 255 << 255;
}

// Presses one real key on one focused bar, then checks all three bars, the status text, the
// clipboard and the focus.
void TestFrmMain::scrollKeys()
{
    QFETCH(int, bar);
    QFETCH(int, key);
    QFETCH(int, start);
    QFETCH(int, expected);
    const std::array<QScrollBar *, 3> bars {m_window->Scroll_Red(), m_window->Scroll_Green(),
                                            m_window->Scroll_Blue()};
    QScrollBar *scroll = bars[std::size_t(bar)];
    // The two bars not under test get values of their own, so a key that reached the wrong bar
    // would change one of them.
    std::array<int, 3> values {40, 50, 60};
    values[std::size_t(bar)] = start;
    setBars(m_window, {values[0], values[1], values[2]});
    m_window->mnu_edit_autocopy()->setChecked(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("elsewhere"));
    // A widget gets the keyboard focus once its window is active, so setFocus() and the check
    // after it depend on this wait.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    scroll->setFocus(Qt::TabFocusReason);
    QVERIFY(scroll->hasFocus());

    const Refreshes refreshes(m_window);
    // Sent to whatever holds the focus, not to the bar by name, so the key takes the way it would
    // from a keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    values[std::size_t(bar)] = expected;
    // For the first row the bars go from 128, 50, 60 to 127, 50, 60, and the clipboard below must
    // then hold #7F323C.
    for (std::size_t i = 0; i < bars.size(); ++i)
        QCOMPARE(bars[i]->value(), values[i]);
    // When the expected value is the starting one the key had no effect: no refresh follows, and
    // the foreign clipboard text must survive.
    QCOMPARE(refreshes.count(), expected == start ? 0 : 1);
    QCOMPARE(m_window->SBar()->panelText(1), RgbText(values[0], values[1], values[2]));
    QCOMPARE(QGuiApplication::clipboard()->text(),
             expected == start ? QStringLiteral("elsewhere")
                               : HexText(values[0], values[1], values[2]));
    // The arrow keys must move the bar and not pass the focus on to a neighbour.
    QVERIFY(scroll->hasFocus());
}

void TestFrmMain::recallOrderAndRefreshes_data()
{
    QTest::addColumn<bool>("blueFirst");
    QTest::addColumn<QStringList>("expected");
    // For the colour 10, 0, 255 from black: red first gives 0A0000 and then 0A00FF, blue first
    // gives 0000FF and then 0A00FF. The first entry is what tells the two orders apart; the last
    // is the closing refresh.
    QTest::newRow("red, green, blue")
        << false
        << QStringList {QStringLiteral("#0A0000"), QStringLiteral("#0A00FF"),
                        QStringLiteral("#0A00FF")};
    QTest::newRow("blue, green, red")
        << true
        << QStringList {QStringLiteral("#0000FF"), QStringLiteral("#0A00FF"),
                        QStringLiteral("#0A00FF")};
}

void TestFrmMain::recallOrderAndRefreshes()
{
    QFETCH(bool, blueFirst);
    QFETCH(QStringList, expected);
    // Green is already 0: only the bars that change refresh, then the caller's own refresh.
    setBars(m_window, {0, 0, 0});
    m_window->mnu_edit_autocopy()->setChecked(true);
    const Refreshes refreshes(m_window);
    m_window->applyColour(MakeColor(10, 0, 255),
                          blueFirst ? frmMain::BarOrder::BlueGreenRed
                                    : frmMain::BarOrder::RedGreenBlue);
    // Compares the texts that were copied, which is why auto-copy is switched on above.
    QCOMPARE(refreshes.copied, expected);
}

// Items are compared by position, so the order of the lists and the places of the separators are
// part of what is tested.
void TestFrmMain::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<MenuItems>("items");
    // clang-format off
    QTest::newRow("file") << QStringLiteral(u"ﾌｧｲﾙ(&F)") << MenuItems {
        {&frmMain::mnu_file_recordclear, "mnu_file_recordclear", u"履歴ｸﾘｱ(&C)"},
        {nullptr,                        "mnu_file_null1",       u""},
        {&frmMain::mnu_file_end,         "mnu_file_end",         u"終了(&E)"}};
    QTest::newRow("view") << QStringLiteral(u"表示(&V)") << MenuItems {
        {&frmMain::mnu_view_front,       "mnu_view_front",       u"常に手前に表示(&F)", "", true}};
    QTest::newRow("edit") << QStringLiteral(u"編集(&E)") << MenuItems {
        {&frmMain::mnu_edit_capture,     "mnu_edit_capture",     u"画面上の色を取得(&C)"},
        {&frmMain::mnu_edit_select,      "mnu_edit_select",      u"ﾀﾞｲｱﾛｸﾞで色を選択(&D)"},
        {nullptr,                        "mnu_edit_null1",       u""},
        {&frmMain::mnu_edit_copy,        "mnu_edit_copy",        u"ｺﾋﾟｰ(&C)", "Ctrl+C"},
        {nullptr,                        "mnu_edit_null2",       u""},
        {&frmMain::mnu_edit_autocopy,    "mnu_edit_autocopy",    u"自動的にｺﾋﾟｰする(&A)", "", true}};
    QTest::newRow("help") << QStringLiteral(u"ﾍﾙﾌﾟ(&H)") << MenuItems {
        {&frmMain::mnu_help_help,        "mnu_help_help",        u"ReadMeを表示(&R)"}};
    // clang-format on
}

// Collects all the titles before looking into one menu, so a missing, extra or misplaced menu
// fails every row and not just its own.
void TestFrmMain::menus()
{
    QFETCH(QString, menu);
    QFETCH(MenuItems, items);
    QStringList titles;
    QMenu *found = nullptr;
    for (QAction *action : m_window->menuBar()->actions()) {
        titles << action->text();
        if (action->text() == menu)
            found = action->menu();
    }
    QCOMPARE(titles,
             (QStringList {QStringLiteral(u"ﾌｧｲﾙ(&F)"), QStringLiteral(u"表示(&V)"),
                           QStringLiteral(u"編集(&E)"), QStringLiteral(u"ﾍﾙﾌﾟ(&H)")}));
    QVERIFY(found);
    const QList<QAction *> actions = found->actions();
    // Equal lengths are settled first, since the loop uses one index for both lists.
    QCOMPARE(actions.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MenuItem &item = items[i];
        const QAction *action = actions[i];
        QVERIFY(action->isEnabled() && action->isVisible());
        QCOMPARE(action->objectName(), QLatin1String(item.name));
        QCOMPARE(action->isSeparator(), item.command == nullptr);
        if (item.command) {
            // The window's own command, the one the toolbar and the tests reach it by.
            QCOMPARE(action, (m_window->*item.command)());
            QCOMPARE(action->text(), QString::fromUtf16(item.text));
        }
        // The portable form reads Ctrl+C on every platform and in every language, unlike the
        // native one.
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText),
                 QLatin1String(item.shortcut));
        QCOMPARE(action->isCheckable(), item.checkable);
    }
}

void TestFrmMain::toolbarButtons()
{
    // Six slots: three gaps and three buttons sharing the menu's commands.
    const QList<QAction *> slots = m_window->Toolbar1()->actions();
    QCOMPARE(slots.size(), 6);
    const QList<QAction *> commands {
        nullptr, m_window->mnu_edit_capture(), m_window->mnu_edit_select(),
        nullptr, m_window->mnu_edit_copy(),    nullptr};
    const QStringList tips {QString(),
                            QStringLiteral(u"画面上の色を取得します"),
                            QStringLiteral(u"ﾀﾞｲｱﾛｸﾞで色を選択します"),
                            QString(),
                            QStringLiteral(u"ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします"),
                            QString()};
    for (qsizetype i = 0; i < slots.size(); ++i) {
        // The gaps are actions too and must have a widget of their own, yet not be separators,
        // which would draw a line.
        QWidget *button = m_window->Toolbar1()->widgetForAction(slots[i]);
        QVERIFY(button);
        if (commands[i]) {
            QCOMPARE(slots[i], commands[i]);
            QCOMPARE(slots[i]->toolTip(), tips[i]);
            QCOMPARE(button->size(), QSize(23, 22));
            QVERIFY(!slots[i]->icon().isNull());
        } else {
            QVERIFY(!slots[i]->isSeparator());
        }
    }
    // The second toolbar carries the swatches as plain child widgets, so it has no actions.
    QVERIFY(m_window->Toolbar2()->actions().isEmpty());
    // Only one keyboard shortcut in the whole window.
    int shortcuts = 0;
    // The search covers all descendants, and an action shared by menu and toolbar is a single
    // object, so the copy command's Ctrl+C counts once.
    for (QAction *action : m_window->findChildren<QAction *>())
        shortcuts += action->shortcut().isEmpty() ? 0 : 1;
    QCOMPARE(shortcuts, 1);
}

void TestFrmMain::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    // Each control in client-area pixels at 96 dpi, 15 twips a pixel, each figure rounded in
    // its container; children of a sunken box sit inside its border of 2. The twips are the
    // layout's: a figure written here, not read from it, so a wrong one there shows.
    QTest::newRow("Toolbar1") << QStringLiteral("Toolbar1") << QRect(0, 0, 250, 24);
    // 3200, 40, 495, 255 inside Toolbar1.
    QTest::newRow("ToolPicture") << QStringLiteral("ToolPicture") << QRect(213, 3, 33, 17);
    QTest::newRow("Toolbar2") << QStringLiteral("Toolbar2") << QRect(0, 24, 250, 28);
    // 120, 70, 255, 255 inside Toolbar2, and nine steps of 360 on.
    QTest::newRow("picRecord1") << QStringLiteral("picRecord1") << QRect(8, 29, 17, 17);
    QTest::newRow("picRecord2") << QStringLiteral("picRecord2") << QRect(32, 29, 17, 17);
    QTest::newRow("picRecord10") << QStringLiteral("picRecord10") << QRect(224, 29, 17, 17);
    // 780 and 800: the second rounds down.
    QTest::newRow("Line4") << QStringLiteral("Line4") << QRect(0, 52, 250, 1);
    QTest::newRow("Line3") << QStringLiteral("Line3") << QRect(0, 53, 250, 1);
    // The bands at 240, 960 + 600 each, 3255 x 460 (30.67 pixels high, rounded up); the
    // letter at 80, 80 and the bar at 360, 80 inside each, within the border.
    QTest::newRow("Picture1") << QStringLiteral("Picture1") << QRect(16, 64, 217, 31);
    // 80 / 15 rounds to 5. Added to the band's corner and its border this gives 16 + 2 + 5 = 23
    // across and 64 + 2 + 5 = 71 down. The bar's 360 is 24 pixels, so it starts at 16 + 2 + 24 =
    // 42.
    QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(23, 71, 17, 17);
    QTest::newRow("Scroll_Red") << QStringLiteral("Scroll_Red") << QRect(42, 71, 185, 17);
    QTest::newRow("Picture2") << QStringLiteral("Picture2") << QRect(16, 104, 217, 31);
    QTest::newRow("Label2") << QStringLiteral("Label2") << QRect(23, 111, 17, 17);
    QTest::newRow("Scroll_Green") << QStringLiteral("Scroll_Green") << QRect(42, 111, 185, 17);
    QTest::newRow("Picture3") << QStringLiteral("Picture3") << QRect(16, 144, 217, 31);
    QTest::newRow("Label3") << QStringLiteral("Label3") << QRect(23, 151, 17, 17);
    QTest::newRow("Scroll_Blue") << QStringLiteral("Scroll_Blue") << QRect(42, 151, 185, 17);
    // 0, 2775, 3750, 300.
    QTest::newRow("SBar") << QStringLiteral("SBar") << QRect(0, 185, 250, 20);
}

void TestFrmMain::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    // 3750 x 3075 twips.
    QCOMPARE(m_window->centralWidget()->size(), QSize(250, 205));
    // Fails for a misspelt or missing name as well, since clientRect() then returns an empty
    // rectangle.
    QCOMPARE(clientRect(name.toLatin1().constData()), rect);
    // The second panel, 1440 twips, runs past the window's edge.
    const QRect panel2(m_window->SBar()->panel(2)->geometry());
    QCOMPARE(panel2.width(), 96);
    // The last visible column is the width less one, so a right edge at or past the width lies
    // outside the bar.
    QVERIFY(panel2.right() >= m_window->SBar()->width());
    // Equal limits mean that the window cannot be resized, so the fixed rectangles of the rows
    // stay valid.
    QVERIFY(m_window->minimumSize() == m_window->maximumSize());
}

// Walks Qt's focus chain, which is a ring, instead of pressing Tab, so the window need not be
// active.
void TestFrmMain::tabOrder()
{
    QStringList order;
    QWidget *start = m_window->findChild<QWidget *>(QStringLiteral("Picture1"));
    QWidget *widget = start;
    do {
        order << widget->objectName();
        widget = widget->nextInFocusChain();
        // Skips widgets that take no focus. It stops at the start as well, so that the outer
        // condition can end the walk there.
        while (widget != start && widget->focusPolicy() == Qt::NoFocus)
            widget = widget->nextInFocusChain();
    } while (widget != start && order.size() < 40);
    QStringList expected {QStringLiteral("Picture1"),   QStringLiteral("Scroll_Red"),
                          QStringLiteral("Picture2"),   QStringLiteral("Scroll_Green"),
                          QStringLiteral("Picture3"),   QStringLiteral("Scroll_Blue"),
                          QStringLiteral("ToolPicture")};
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("picRecord%1").arg(i);
    // Compares the first seventeen names; other focusable widgets may follow them in the ring.
    QCOMPARE(order.mid(0, expected.size()), expected);
}

namespace {

// Qt keeps the returned interface and deletes it itself, so callers use it and do not free it.
QAccessibleInterface *accessible(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

} // namespace

void TestFrmMain::accessibleControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("pressable");
    // With the colour 10, 20, 30, copied once into a fresh history.
    const QString current = QStringLiteral(u"R：10 G：20 B：30");
    const QString white = QStringLiteral(u"R：255 G：255 B：255");
    // An empty value column means that the row makes no claim about a value. Each bar is named
    // after its band's letter, which is how a listener can tell the three apart.
    QTest::newRow("Picture1") << QStringLiteral("Picture1") << QAccessible::Grouping
                              << QStringLiteral(u"Ｒ") << QString() << false;
    QTest::newRow("Scroll_Red") << QStringLiteral("Scroll_Red") << QAccessible::ScrollBar
                                << QStringLiteral(u"Ｒ") << QStringLiteral("10") << false;
    QTest::newRow("Scroll_Green") << QStringLiteral("Scroll_Green") << QAccessible::ScrollBar
                                  << QStringLiteral(u"Ｇ") << QStringLiteral("20") << false;
    QTest::newRow("Scroll_Blue") << QStringLiteral("Scroll_Blue") << QAccessible::ScrollBar
                                 << QStringLiteral(u"Ｂ") << QStringLiteral("30") << false;
    QTest::newRow("ToolPicture") << QStringLiteral("ToolPicture") << QAccessible::Graphic << current
                                 << QString() << false;
    // The swatches by their place, newest first, and their colour.
    QTest::newRow("picRecord1") << QStringLiteral("picRecord1") << QAccessible::Button
                                << (QStringLiteral(u"履歴 1 ") + current) << QString() << true;
    // The tenth swatch is still white because the single copy filled the first place.
    QTest::newRow("picRecord10") << QStringLiteral("picRecord10") << QAccessible::Button
                                 << (QStringLiteral(u"履歴 10 ") + white) << QString() << true;
}

void TestFrmMain::accessibleControls()
{
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(bool, pressable);
    setBars(m_window, {10, 20, 30});
    // The copy puts the colour into the history, which the row for the first swatch expects; it
    // has to come before the names are read.
    m_window->mnu_edit_copy()->trigger();
    QAccessibleInterface *iface = accessible(m_window->findChild<QWidget *>(name));
    QVERIFY(iface && iface->isValid());
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), text);
    // The value is checked both as text and as a number, because the two come through different
    // interfaces.
    if (!value.isEmpty()) {
        QCOMPARE(iface->text(QAccessible::Value), value);
        QVERIFY(iface->valueInterface());
        QCOMPARE(iface->valueInterface()->currentValue().toInt(), value.toInt());
    }
    QVERIFY(iface->state().focusable);
    QAccessibleActionInterface *actions = iface->actionInterface();
    // A control without an action interface makes the left side false, which is the right answer
    // for a row that is not pressable.
    QCOMPARE(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
             pressable);
}

// Names no control: whatever can be reached with Tab must have an accessible name, so a control
// added later is covered as well.
void TestFrmMain::everyFocusableControlIsNamed()
{
    int focusable = 0;
    for (QWidget *widget : m_window->findChildren<QWidget *>()) {
        // Tests the Tab bit, so a control that takes focus by click alone is passed over.
        // isVisibleTo() asks whether the widget would show along with the window.
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(m_window))
            continue;
        ++focusable;
        QAccessibleInterface *iface = accessible(widget);
        QVERIFY(iface);
        QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
    }
    // Without this count the loop would also pass if controls had dropped out of the Tab order
    // altogether.
    QCOMPARE(focusable, focusOrder().size());
}

// Fills two places of the history, then presses the second swatch through its accessibility
// action, which must do what a mouse click does.
void TestFrmMain::swatchPressThroughAccessibility()
{
    setBars(m_window, {200, 100, 50});
    m_window->mnu_edit_copy()->trigger();
    setBars(m_window, {1, 2, 3});
    // The name follows the history: the push moves the colour to the second swatch.
    m_window->mnu_edit_copy()->trigger();
    QCOMPARE(accessible(m_window->picRecord(1))->text(QAccessible::Name),
             QStringLiteral(u"履歴 1 R：1 G：2 B：3"));
    QCOMPARE(accessible(m_window->picRecord(2))->text(QAccessible::Name),
             QStringLiteral(u"履歴 2 R：200 G：100 B：50"));

    const Refreshes refreshes(m_window);
    m_window->mnu_edit_autocopy()->setChecked(true);
    accessible(m_window->picRecord(2))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // All three bars move, from 1, 2, 3 to 200, 100, 50, and the closing refresh makes four. The
    // recorder already existed when auto-copy was switched on, so the count also shows that
    // switching it on copies nothing.
    QCOMPARE(refreshes.copied.size(), 4);
    QCOMPARE(refreshes.copied.last(), QStringLiteral("#C86432"));
    QCOMPARE(m_window->SBar()->panelText(1), QStringLiteral(u"R：200 G：100 B：50"));
}

// The accessible name is the menu text without the bracketed access key at its end.
void TestFrmMain::toolbarButtonsNamedByCommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menuText");
    QTest::newRow("capture") << QStringLiteral("capture") << QStringLiteral(u"画面上の色を取得")
                             << QStringLiteral(u"画面上の色を取得(&C)");
    QTest::newRow("select") << QStringLiteral("select") << QStringLiteral(u"ﾀﾞｲｱﾛｸﾞで色を選択")
                            << QStringLiteral(u"ﾀﾞｲｱﾛｸﾞで色を選択(&D)");
    QTest::newRow("copy") << QStringLiteral("copy") << QStringLiteral(u"ｺﾋﾟｰ")
                          << QStringLiteral(u"ｺﾋﾟｰ(&C)");
}

void TestFrmMain::toolbarButtonsNamedByCommand()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, menuText);
    // A toolbar button has no access key, so its name is the command alone; the menu keeps its.
    auto *tool = m_window->findChild<QToolButton *>(button);
    QVERIFY(tool);
    QAccessibleInterface *iface = accessible(tool);
    QVERIFY(iface && iface->isValid());
    QCOMPARE(iface->text(QAccessible::Name), name);
    // The button and the menu share one action, so the shorter name must not come from changing
    // the action's text.
    QCOMPARE(tool->defaultAction()->text(), menuText);
}

namespace {

// Records what the desktop was asked to open instead of opening it.
class OpenRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Has to be a slot: QDesktopServices calls its handler by name through the meta-object, with
    // the URL as the argument.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

void TestFrmMain::copyRoutesAgree_data()
{
    QTest::addColumn<CopyRoute>("route");
    QTest::newRow("menu item") << CopyRoute::Menu;
    QTest::newRow("Ctrl+C") << CopyRoute::Shortcut;
    QTest::newRow("toolbar button") << CopyRoute::Button;
}

// Whichever route is taken, the clipboard, the history and the swatches must end up the same.
void TestFrmMain::copyRoutesAgree()
{
    QFETCH(CopyRoute, route);
    setBars(m_window, {10, 0, 255});
    m_window->ColorChange();
    QSignalSpy pushes(m_window->records(), &RecordList::recordChanged);
    switch (route) {
    case CopyRoute::Menu:
        m_window->mnu_edit_copy()->trigger();
        break;
    case CopyRoute::Shortcut:
        // A shortcut is matched in the active window, so the window has to be active before the
        // key arrives.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(m_window, Qt::Key_C, Qt::ControlModifier);
        break;
    case CopyRoute::Button:
        QTest::mouseClick(m_window->Toolbar1()->widgetForAction(m_window->mnu_edit_copy()),
                          Qt::LeftButton);
        break;
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#0A00FF"));
    // A push shifts the whole list, and the list reports each place, so one copy gives as many
    // signals as there are places.
    QCOMPARE(pushes.count(), RecordList::Count);
    QCOMPARE(m_window->records()->GetRecord(1), MakeColor(10, 0, 255));
    QCOMPARE(m_window->picRecord(1)->fillColor(), MakeColor(10, 0, 255));
    QCOMPARE(m_window->picRecord(1)->toolTip(), QStringLiteral(u"R：10 G：0 B：255"));
    // The second place still holds the initial white, so the colour was pushed once and not twice.
    QCOMPARE(m_window->picRecord(2)->fillColor(), ColorWhite);
}

// Copies red, then black, then red again. Red is already held in second place, so the third copy
// fills the clipboard but neither moves nor repeats the entry, and no place reports a change.
void TestFrmMain::copyOfHeldColourKeepsHistory()
{
    setBars(m_window, {255, 0, 0});
    m_window->mnu_edit_copy()->trigger();
    setBars(m_window, {0, 0, 0});
    m_window->mnu_edit_copy()->trigger();
    setBars(m_window, {255, 0, 0});
    QGuiApplication::clipboard()->setText(QStringLiteral("elsewhere"));
    QSignalSpy pushes(m_window->records(), &RecordList::recordChanged);
    m_window->mnu_edit_copy()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#FF0000"));
    QCOMPARE(pushes.count(), 0);
    QCOMPARE(m_window->records()->GetRecord(1), ColorBlack);
    QCOMPARE(m_window->records()->GetRecord(2), MakeColor(255, 0, 0));
}

// The bars already stand at the recalled colour, so none of them refreshes and what remains is the
// single closing refresh. It copies to the clipboard without pushing onto the history.
void TestFrmMain::recallOfCurrentColourRefreshesOnce()
{
    setBars(m_window, {255, 0, 0});
    m_window->mnu_edit_copy()->trigger();
    m_window->mnu_edit_autocopy()->setChecked(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("elsewhere"));
    const Refreshes refreshes(m_window);
    QSignalSpy pushes(m_window->records(), &RecordList::recordChanged);
    QTest::mouseClick(m_window->picRecord(1), Qt::LeftButton);
    QCOMPARE(refreshes.count(), 1);
    QCOMPARE(pushes.count(), 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#FF0000"));
}

void TestFrmMain::recallWhiteSwatch()
{
    setBars(m_window, {1, 2, 3});
    // In a fresh history the last place is white, so the click must take all three bars to 255.
    QTest::mouseClick(m_window->picRecord(10), Qt::LeftButton);
    QCOMPARE(m_window->Scroll_Red()->value(), 255);
    QCOMPARE(m_window->Scroll_Green()->value(), 255);
    QCOMPARE(m_window->Scroll_Blue()->value(), 255);
    QCOMPARE(m_window->SBar()->panelText(2), QStringLiteral("#FFFFFF"));
    // A press that ends outside the swatch is no click.
    setBars(m_window, {1, 2, 3});
    QTest::mousePress(m_window->picRecord(10), Qt::LeftButton);
    // The swatch gets the release although it lies outside, at -5, -5. Red staying at 1 shows that
    // the release position decides, not the press.
    QTest::mouseRelease(m_window->picRecord(10), Qt::LeftButton, {}, QPoint(-5, -5));
    QCOMPARE(m_window->Scroll_Red()->value(), 1);
}

// Switching auto-copy on waits for the next refresh: the clipboard stays as it is until blue goes
// from 3 to 4.
void TestFrmMain::autoCopyToggleCopiesNothing()
{
    setBars(m_window, {1, 2, 3});
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    m_window->mnu_edit_autocopy()->trigger();
    QVERIFY(m_window->mnu_edit_autocopy()->isChecked());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    m_window->Scroll_Blue()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(QGuiApplication::clipboard()->text(), m_window->SBar()->panelText(2));
    m_window->mnu_edit_autocopy()->trigger();
    QVERIFY(!m_window->mnu_edit_autocopy()->isChecked());
}

void TestFrmMain::clearQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps the history") << false;
    QTest::newRow("Yes clears it") << true;
}

void TestFrmMain::clearQuestion()
{
    QFETCH(bool, yes);
    setBars(m_window, {255, 0, 0});
    m_window->mnu_edit_copy()->trigger();
    QSignalSpy pushes(m_window->records(), &RecordList::recordChanged);
    // Armed before the trigger, since the question blocks until it is answered. The click is the
    // last step of the callback because it closes the box.
    ModalAnswer<QMessageBox> answer([yes](QMessageBox *box) {
        QCOMPARE(box->windowTitle(), QStringLiteral(u"履歴ｸﾘｱ-確認"));
        QCOMPARE(box->text(), QStringLiteral(u"履歴をｸﾘｱしても宜しいですか？"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    m_window->mnu_file_recordclear()->trigger();
    QVERIFY(answer.answered());
    // Clearing reports every place once, even those that were white already; refusing reports
    // none.
    QCOMPARE(pushes.count(), yes ? RecordList::Count : 0);
    QCOMPARE(m_window->picRecord(1)->fillColor(), yes ? ColorWhite : MakeColor(255, 0, 0));
    QCOMPARE(m_window->picRecord(1)->toolTip(),
             yes ? QStringLiteral(u"R：255 G：255 B：255") : QStringLiteral(u"R：255 G：0 B：0"));
    // Clearing touches the history and leaves the current colour alone.
    QCOMPARE(m_window->Scroll_Red()->value(), 255);
}

void TestFrmMain::dialogColour_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QColor>("choice");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<int>("refreshes");
    // From 1, 2, 3 each of the three bars changes, and the closing refresh makes four. Choosing
    // the current colour leaves that closing one, and Cancel does not apply a colour at all.
    QTest::newRow("OK on 10/0/255") << true << QColor(10, 0, 255) << QStringLiteral("#0A00FF") << 4;
    QTest::newRow("OK on the current colour")
        << true << QColor(1, 2, 3) << QStringLiteral("#010203") << 1;
    QTest::newRow("Cancel") << false << QColor(10, 0, 255) << QStringLiteral("#010203") << 0;
}

void TestFrmMain::dialogColour()
{
    QFETCH(bool, ok);
    QFETCH(QColor, choice);
    QFETCH(QString, hex);
    QFETCH(int, refreshes);
    setBars(m_window, {1, 2, 3});
    m_window->mnu_edit_autocopy()->setChecked(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("elsewhere"));
    const Refreshes spy(m_window);
    QSignalSpy pushes(m_window->records(), &RecordList::recordChanged);
    ModalAnswer<QColorDialog> answer([ok, choice](QColorDialog *dialog) {
        // Qt keeps the custom colours for the whole process, not for each dialog, so they can be
        // read here without the dialog object.
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QCOMPARE(QColorDialog::customColor(i), QColor(Qt::white));
        // The choice is made in the Cancel row too, so that row proves that a picked colour is
        // dropped and not that none was picked.
        dialog->setCurrentColor(choice);
        ok ? dialog->accept() : dialog->reject();
    });
    m_window->mnu_edit_select()->trigger();
    QVERIFY(answer.answered());
    QCOMPARE(spy.count(), refreshes);
    QCOMPARE(m_window->SBar()->panelText(2), hex);
    // In the row with the current colour the text still changes, from the foreign one to #010203,
    // because the closing refresh copies.
    QCOMPARE(QGuiApplication::clipboard()->text(), ok ? hex : QStringLiteral("elsewhere"));
    QCOMPARE(pushes.count(), 0);
}

void TestFrmMain::readme_data()
{
    QTest::addColumn<Beside>("beside");
    QTest::newRow("file opens") << Beside::File;
    QTest::newRow("missing says so") << Beside::Nothing;
    QTest::newRow("a folder of that name is missing") << Beside::Folder;
}

void TestFrmMain::readme()
{
    QFETCH(Beside, beside);
    const QString path = QDir(m_dir->path()).filePath(QStringLiteral("readme.txt"));
    if (beside == Beside::File) {
        QFile file(path);
        // Opening for writing creates the file and leaves it empty, which is enough: its presence
        // is what counts here, not its content.
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (beside == Beside::Folder) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("readme.txt")));
    }
    OpenRecorder recorder;
    // The handler is set for the whole process and points at a local object, so it is removed
    // straight after the trigger, before a check can return early and leave it dangling.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    // Stays empty in the row where the file exists, since no message box is expected there and
    // none must be waited for.
    std::optional<ModalAnswer<QMessageBox>> answer;
    if (beside != Beside::File) {
        answer.emplace([](QMessageBox *box) {
            QCOMPARE(box->windowTitle(), QStringLiteral(u"ﾍﾙﾌﾟ"));
            QCOMPARE(box->text(), QStringLiteral(u"ReadMeが存在しません。"));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
    }
    m_window->mnu_help_help()->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    if (beside == Beside::File) {
        QCOMPARE(recorder.urls, QList<QUrl> {QUrl::fromLocalFile(path)});
    } else {
        // The optional holds a value exactly in the rows that reach this branch.
        QVERIFY(answer->answered());
        QVERIFY(recorder.urls.isEmpty());
    }
}

void TestFrmMain::sunkenFrames_data()
{
    // box: a control of the window, or empty for a box of its own. fill: what it is filled with.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QColor>("fill");
    QTest::newRow("ToolPicture, white") << QStringLiteral("ToolPicture") << QColor(Qt::white);
    QTest::newRow("ToolPicture, black") << QStringLiteral("ToolPicture") << QColor(Qt::black);
    QTest::newRow("picRecord1, white") << QStringLiteral("picRecord1") << QColor(Qt::white);
    QTest::newRow("picRecord10, white") << QStringLiteral("picRecord10") << QColor(Qt::white);
    QTest::newRow("red band") << QStringLiteral("Picture1") << QColor(Qt::red);
    QTest::newRow("blue band") << QStringLiteral("Picture3") << QColor(Qt::blue);
    // A fill that matches one of the frame's own shades still leaves the other line.
    const QPalette pal = QApplication::palette();
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (const QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Button,
                                           QPalette::Mid, QPalette::Dark, QPalette::Shadow}) {
        QTest::addRow("a box filled with %s", roles.valueToKey(role))
            << QString() << pal.color(role);
    }
}

void TestFrmMain::sunkenFrames()
{
    QFETCH(QString, box);
    QFETCH(QColor, fill);
    QImage shot;
    QRect rect;
    QRegion children;
    PictureBox own;
    if (box.isEmpty()) {
        // The same size as ToolPicture. grab() lays out and paints a widget that is not shown, so
        // this box needs no window.
        own.resize(33, 17);
        own.setFillColor(fromQColor(fill));
        shot = own.grab().toImage();
        rect = own.rect();
    } else {
        auto *picture = m_window->findChild<PictureBox *>(box);
        QVERIFY(picture);
        // The swatch shows the current colour; the others are filled as they start.
        if (picture == m_window->ToolPicture())
            m_window->applyColour(fromQColor(fill), frmMain::BarOrder::RedGreenBlue);
        // For the boxes that keep their starting fill this confirms what the row claims. A wrong
        // fill would otherwise come out as a misleading fault in the frame.
        QCOMPARE(picture->fillColor(), fromQColor(fill));
        // The letter and the bar inside a band are not fill, so the check of the inside has to
        // leave them out.
        children = picture->childrenRegion();
        shot = m_window->centralWidget()->grab().toImage();
        // The picture is of the whole client area, so the box's place in it is needed; a box of
        // its own fills its picture and starts at 0, 0.
        rect = clientRect(box.toLatin1().constData());
    }
    const QString fault = frameFault(shot, rect, fill, children);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Creates the QApplication, which must exist before any widget, and runs the slots in the order
// they are declared. The include after it brings in the meta-object code for the two Q_OBJECT
// classes defined in this source.
QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"

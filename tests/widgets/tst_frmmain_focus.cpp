#include "colour/qtcolor.h"
#include "colour/recordlist.h"
#include "frmmainhelpers.h"
#include "mainwindow/frmmain.h"
#include "widgets/panelstatusbar.h"
#include "widgets/picturebox.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>

// The window's focus: the walk with Tab, the frame round the focused control and the keys the
// swatches and bands take. Each test gets a fresh window in an empty folder of its own, with
// auto-copy off unless the test turns it on; these run again at the scales of a desktop.
class TestFrmMainFocus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void focusWalk_data();
    void focusWalk();
    void focusFrame_data();
    void focusFrame();
    void swatchKeys_data();
    void swatchKeys();
    void bandKeys_data();
    void bandKeys();

private:
    QTemporaryDir *m_dir = nullptr;
    frmMain *m_window = nullptr;
};

void TestFrmMainFocus::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_window = openWindow(m_dir->path());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestFrmMainFocus::cleanup()
{
    delete m_window;
    m_window = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

void TestFrmMainFocus::focusWalk_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::newRow("Tab") << false;
    QTest::newRow("Shift+Tab") << true;
}

void TestFrmMainFocus::focusWalk()
{
    QFETCH(bool, backwards);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // The window opens with the focus on the first band.
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Picture1"));
    QStringList expected = focusOrder();
    if (backwards)
        std::reverse(expected.begin() + 1, expected.end());
    // Once round, and back to the start.
    expected << QStringLiteral("Picture1");
    QStringList walked {QApplication::focusWidget()->objectName()};
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        walked << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                               : QString());
    }
    QCOMPARE(walked, expected);
}

void TestFrmMainFocus::focusFrame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("highlightFill");
    for (const QString &name : focusOrder()) {
        if (name.startsWith(QLatin1String("picRecord")) && name != QLatin1String("picRecord1"))
            continue;
        QTest::newRow(qPrintable(name)) << name << false;
    }
    // A fill in the style's highlight colour does not hide the frame.
    QTest::newRow("ToolPicture in the highlight colour") << QStringLiteral("ToolPicture") << true;
}

void TestFrmMainFocus::focusFrame()
{
    QFETCH(QString, name);
    QFETCH(bool, highlightFill);
    if (highlightFill) {
        m_window->applyColour(fromQColor(m_window->palette().color(QPalette::Highlight)),
                              frmMain::BarOrder::RedGreenBlue);
    }
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    auto *control = m_window->findChild<QWidget *>(name);
    QVERIFY(control);
    // Somewhere else first: the control as it is without the focus.
    m_window
        ->findChild<QWidget *>(name == QLatin1String("picRecord1") ? QStringLiteral("picRecord2")
                                                                   : QStringLiteral("picRecord1"))
        ->setFocus(Qt::TabFocusReason);
    QVERIFY(!control->hasFocus());
    const QImage without = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    QVERIFY(control->hasFocus());
    const QImage with = control->grab().toImage();
    QCOMPARE(with.size(), without.size());
    QVERIFY(with != without);
    // The frame runs round the control, so it shows on all four sides.
    const auto sideDiffers = [&](bool horizontal, int at) {
        const int length = horizontal ? with.width() : with.height();
        for (int i = 0; i < length; ++i) {
            const QPoint p = horizontal ? QPoint(i, at) : QPoint(at, i);
            if (with.pixel(p) != without.pixel(p))
                return true;
        }
        return false;
    };
    const auto anyLine = [&](bool horizontal, int from, int to) {
        for (int at = from; at != to; at += from < to ? 1 : -1) {
            if (sideDiffers(horizontal, at))
                return true;
        }
        return false;
    };
    const int w = with.width(), h = with.height();
    QVERIFY2(anyLine(true, 0, h / 2), "top");
    QVERIFY2(anyLine(true, h - 1, h / 2), "bottom");
    QVERIFY2(anyLine(false, 0, w / 2), "left");
    QVERIFY2(anyLine(false, w - 1, w / 2), "right");
}

void TestFrmMainFocus::swatchKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("recalls");
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
    QTest::newRow("Right") << int(Qt::Key_Right) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
}

void TestFrmMainFocus::swatchKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, recalls);
    setBars(m_window, {10, 20, 30});
    m_window->mnu_edit_copy()->trigger();
    setBars(m_window, {1, 2, 3});
    m_window->mnu_edit_autocopy()->setChecked(true);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_window->picRecord(1)->setFocus(Qt::TabFocusReason);
    const Refreshes refreshes(m_window);
    QSignalSpy pushes(m_window->records(), &RecordList::recordChanged);
    QTest::keyClick(m_window->picRecord(1), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // As its click: red, green and blue in turn, then the refresh of its own.
    const QStringList recalled {QStringLiteral("#0A0203"), QStringLiteral("#0A1403"),
                                QStringLiteral("#0A141E"), QStringLiteral("#0A141E")};
    QCOMPARE(refreshes.copied, recalls ? recalled : QStringList());
    QCOMPARE(m_window->SBar()->panelText(2),
             recalls ? QStringLiteral("#0A141E") : QStringLiteral("#010203"));
    QCOMPARE(pushes.count(), 0);
    QVERIFY(m_window->picRecord(1)->hasFocus());
}

void TestFrmMainFocus::bandKeys_data()
{
    // band: 0 red, 1 green, 2 blue; its bar moves as if it had the key itself.
    // The focus goes on to the bar with a key that moves it, and stays on the band otherwise.
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("toBar");
    QTest::newRow("red, Right") << 0 << int(Qt::Key_Right) << 129 << true;
    QTest::newRow("red, Left") << 0 << int(Qt::Key_Left) << 127 << true;
    QTest::newRow("green, Page Down") << 1 << int(Qt::Key_PageDown) << 144 << true;
    QTest::newRow("green, Up") << 1 << int(Qt::Key_Up) << 127 << true;
    QTest::newRow("blue, Home") << 2 << int(Qt::Key_Home) << 0 << true;
    QTest::newRow("blue, End") << 2 << int(Qt::Key_End) << 255 << true;
    QTest::newRow("blue, Space does nothing") << 2 << int(Qt::Key_Space) << 128 << false;
}

void TestFrmMainFocus::bandKeys()
{
    QFETCH(int, band);
    QFETCH(int, key);
    QFETCH(int, expected);
    QFETCH(bool, toBar);
    setBars(m_window, {128, 128, 128});
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    auto *box = m_window->findChild<QWidget *>(QStringLiteral("Picture%1").arg(band + 1));
    const std::array<QScrollBar *, 3> bars {m_window->Scroll_Red(), m_window->Scroll_Green(),
                                            m_window->Scroll_Blue()};
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key(key));
    std::array<int, 3> values {128, 128, 128};
    values[std::size_t(band)] = expected;
    QCOMPARE(m_window->SBar()->panelText(1), RgbText(values[0], values[1], values[2]));
    QCOMPARE(QApplication::focusWidget(), toBar ? bars[std::size_t(band)] : box);
}

QTEST_MAIN(TestFrmMainFocus)
#include "tst_frmmain_focus.moc"

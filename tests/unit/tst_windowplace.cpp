/*
 * Checks the arithmetic that decides whether a stored window place can be used again, and where a
 * window goes when it is centred. Places are in twips while monitors, window size and title bar
 * height are in pixels, so the tables convert with Px. Each _data function fills a table, and the
 * test of the same name runs once per row, fetching the columns by name. Both tests get their
 * screen from screenOf and compare plain values without opening a window.
 */
#include "mainwindow/windowplace.h"

#include <QTest>

#include <limits>

using WindowPlace::Place;

namespace {

// 256 x 249 pixels with a 20-pixel title bar, at 15 twips a pixel.
const QSize Outer(256, 249);
constexpr int TitleHeight = 20;
// Has to agree with the 15 twips per pixel that screenOf passes, or the expected places no longer
// fit the screen.
constexpr qint32 Px = 15;

const QRect Single(0, 0, 1024, 768);
const QList<QRect> Side {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};
const QList<QRect> Mixed {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
// The second monitor has negative x, so a place well below zero can be valid here: -1000 pixels is
// -15000 twips.
const QList<QRect> LeftOfPrimary {QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)};

WindowPlace::Screen screenOf(const QList<QRect> &monitors)
{
    return {monitors, 15, 15};
}

} // namespace

class TestWindowPlace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsStored_data();
    void keepsStored();
    void centred_data();
    void centred();
};

void TestWindowPlace::keepsStored_data()
{
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<Place>("stored");
    QTest::addColumn<int>("titleHeight");
    QTest::addColumn<bool>("kept");

    // The furthest place that still shows the whole window on Single, its right edge at 1024 and
    // its bottom at 768. The rows one twip further on show that the limit itself is allowed and is
    // not rounded to whole pixels.
    const qint32 maxLeft = (1024 - 256) * Px; // 11520
    const qint32 maxTop = (768 - 249) * Px; // 7785
    const QList<QRect> one {Single};
    // clang-format off
    QTest::newRow("at the maximum")           << one << Place {maxLeft, maxTop} << TitleHeight << true;
    QTest::newRow("one twip past max top")    << one << Place {maxLeft, maxTop + 1} << TitleHeight << false;
    QTest::newRow("one twip past max left")   << one << Place {maxLeft + 1, maxTop} << TitleHeight << false;
    // A coordinate of exactly -1 counts as missing, so it is refused although -2, a little further
    // off the screen, is kept.
    QTest::newRow("left missing")             << one << Place {-1, 300} << TitleHeight << false;
    QTest::newRow("top missing")              << one << Place {300, -1} << TitleHeight << false;
    QTest::newRow("top -2, partly above")     << one << Place {300, -2} << TitleHeight << true;
    QTest::newRow("partly left of the screen") << one << Place {-200 * Px, 300} << TitleHeight << true;
    // The title bar must stay within reach.
    QTest::newRow("title bar just on")        << one << Place {300, -TitleHeight * Px + 1} << TitleHeight << true;
    // The bar is 20 * 15 = 300 twips high: at -299 one twip of it is still on the screen, at -300
    // none.
    QTest::newRow("title bar just above")     << one << Place {300, -TitleHeight * Px} << TitleHeight << false;
    QTest::newRow("one pixel left on")        << one << Place {-255 * Px, 300} << TitleHeight << true;
    // At -255 pixels one column of the 256 is still on the screen, at -256 none.
    QTest::newRow("wholly left of it")        << one << Place {-256 * Px, 300} << TitleHeight << false;
    QTest::newRow("a million twips up")       << one << Place {300, -1000000} << TitleHeight << false;
    // At the ends of qint32, adding or subtracting a size in 32 bits could wrap round to a place
    // that looks usable.
    QTest::newRow("most negative")            << one << Place {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::min()} << TitleHeight << false;
    QTest::newRow("largest")                  << one << Place {std::numeric_limits<qint32>::max(), 0} << TitleHeight << false;
    // Without a known frame the whole window counts as its bar.
    QTest::newRow("no frame: mostly above")   << one << Place {300, -248 * Px} << 0 << true;
    QTest::newRow("no frame: wholly above")   << one << Place {300, -249 * Px} << 0 << false;
    // Several monitors.
    QTest::newRow("on the second monitor")    << Side << Place {2400 * Px, 300 * Px} << TitleHeight << true;
    QTest::newRow("at the far corner")        << Side << Place {(3840 - 256) * Px, (1080 - 249) * Px} << TitleHeight << true;
    QTest::newRow("past the far corner")      << Side << Place {(3840 - 256) * Px + 1, 300} << TitleHeight << false;
    QTest::newRow("across the seam")          << Side << Place {1800 * Px, 300 * Px} << TitleHeight << true;
    QTest::newRow("beyond every monitor")     << Side << Place {3900 * Px, 300 * Px} << TitleHeight << false;
    QTest::newRow("low on the taller one")    << Mixed << Place {300 * Px, 800 * Px} << TitleHeight << true;
    // The window would end at 800 + 249 = 1049, inside the 1080 rows of the first monitor but past
    // the 1024 of this one, so the limit depends on the monitor the window is on.
    QTest::newRow("too low on the shorter")   << Mixed << Place {2000 * Px, 800 * Px} << TitleHeight << false;
    QTest::newRow("left of the primary")      << LeftOfPrimary << Place {-1000 * Px, 300 * Px} << TitleHeight << true;
    // The left monitor has rows 0 to 1023, so a top of 1024 is the first one wholly below it.
    QTest::newRow("below the left monitor")   << LeftOfPrimary << Place {-1000 * Px, 1024 * Px} << TitleHeight << false;
    QTest::newRow("the corner, no monitor known") << QList<QRect> {QRect(0, 0, 0, 0)} << Place {0, 0} << TitleHeight << false;
    // clang-format on
}

void TestWindowPlace::keepsStored()
{
    QFETCH(QList<QRect>, monitors);
    QFETCH(Place, stored);
    QFETCH(int, titleHeight);
    QFETCH(bool, kept);
    QCOMPARE(WindowPlace::keepsStored(stored, Outer, titleHeight, screenOf(monitors)), kept);
}

void TestWindowPlace::centred_data()
{
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<Place>("expected");
    // clang-format off
    // Half of the maximum place, rounded toward zero: 7785 / 2 = 3892.
    QTest::newRow("one monitor")       << QList<QRect> {Single} << Outer << Place {5760, 3892};
    // A maximum top of 1005 gives 502.
    QTest::newRow("odd maximum")       << QList<QRect> {QRect(0, 0, 1024, 316)} << Outer << Place {5760, 502};
    // Taller than the screen: -15 / 2 = -7.
    QTest::newRow("taller than it")    << QList<QRect> {QRect(0, 0, 1024, 248)} << Outer << Place {5760, -7};
    QTest::newRow("on the primary")    << Side << Outer << Place {(1920 - 256) * Px / 2, (1080 - 249) * Px / 2};
    // The first monitor in the list is the primary, wherever it lies; its own offset is added to
    // the centred place: 28800 + 5760 = 34560.
    QTest::newRow("primary not at 0")  << QList<QRect> {QRect(1920, 0, 1024, 768), QRect(0, 0, 1920, 1080)} << Outer << Place {1920 * Px + 5760, 3892};
    // Qt's stand-in for no monitor at all: a screen of no size at the origin.
    QTest::newRow("no monitor known")  << QList<QRect> {QRect(0, 0, 0, 0)} << Outer << Place {0, 0};
    QTest::newRow("no monitor at all") << QList<QRect> {} << Outer << Place {0, 0};
    // An entry of no size is passed over and the next monitor is used.
    QTest::newRow("a monitor of no size first") << QList<QRect> {QRect(0, 0, 0, 0), Single} << Outer << Place {5760, 3892};
    // clang-format on
}

void TestWindowPlace::centred()
{
    QFETCH(QList<QRect>, monitors);
    QFETCH(QSize, outer);
    QFETCH(Place, expected);
    const Place place = WindowPlace::centred(outer, screenOf(monitors));
    // Comparing the coordinates one by one makes a failure print the twips of the one that is off.
    QCOMPARE(place.left, expected.left);
    QCOMPARE(place.top, expected.top);
}

QTEST_GUILESS_MAIN(TestWindowPlace)
#include "tst_windowplace.moc"

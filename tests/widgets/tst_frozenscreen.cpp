#include "platform/screen/frozenscreen.h"
#include "platform/screen/imagescreen_p.h"

#include <QTest>
#include <QWidget>

namespace {

// Every pixel names its own place, so a read tells which pixel it came from.
QImage coordinatePicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x & 0xFF, y & 0xFF, (x >> 8) | (y >> 8) << 4);
    }
    return image;
}

// Blue carries the high bits of both, x in its low four bits and y in its high four, so places
// stay distinct up to 4096 x 4096. (1919, 1079) gives red 127, green 55 and blue 7 | 4 << 4 = 71.
QRgb coordinate(int x, int y)
{
    return qRgb(x & 0xFF, y & 0xFF, (x >> 8) | (y >> 8) << 4);
}

} // namespace

class TestFrozenScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void imagePixels_data();
    void imagePixels();
    void imageReleased();
    void noPictureIsNotTaken();
    void finerPictureKeepsItsPixels();
    void outputsAtTheirOwnScales();
    void fitToRoot_data();
    void fitToRoot();
    void fitToRootKeepsSameSize();
};

void TestFrozenScreen::imagePixels_data()
{
    // Where the picture lies on the virtual screen; positions count from its corner.
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("inside");
    const QPoint origin(0, 0);
    QTest::newRow("origin") << origin << QPoint(0, 0) << true;
    QTest::newRow("last pixel") << origin << QPoint(299, 199) << true;
    QTest::newRow("past the right edge") << origin << QPoint(300, 10) << false;
    QTest::newRow("past the bottom edge") << origin << QPoint(10, 200) << false;
    QTest::newRow("left of it") << origin << QPoint(-1, 10) << false;
    // A monitor left of and above the primary (Windows' virtual screen then starts there).
    const QPoint beyond(-800, -600);
    QTest::newRow("corner left of and above the primary") << beyond << QPoint(0, 0) << true;
    QTest::newRow("last pixel there") << beyond << QPoint(299, 199) << true;
    QTest::newRow("left of it there") << beyond << QPoint(-1, 10) << false;
    QTest::newRow("past its bottom edge there") << beyond << QPoint(10, 200) << false;
}

void TestFrozenScreen::imagePixels()
{
    QFETCH(QPoint, offset);
    QFETCH(QPoint, position);
    QFETCH(bool, inside);
    QImage picture = coordinatePicture(QSize(300, 200));
    picture.setOffset(offset);
    auto frozen = FrozenScreen::fromImage(picture);
    QVERIFY(frozen->take());
    QCOMPARE(frozen->deviceRect(), QRect(offset, QSize(300, 200)));
    const std::optional<QRgb> rgb = frozen->pixel(position);
    QCOMPARE(rgb.has_value(), inside);
    // The same pixel in an area read at once, with its neighbours.
    const QImage area = frozen->pixels(QRect(position - QPoint(1, 1), QSize(3, 3)));
    QCOMPARE(FrozenScreen::pixelIn(area, QPoint(1, 1)), rgb);
    if (inside)
        QCOMPARE(*rgb, coordinate(position.x(), position.y()));
}

void TestFrozenScreen::imageReleased()
{
    const QImage picture = coordinatePicture(QSize(40, 30));
    auto frozen = FrozenScreen::fromImage(picture);
    QVERIFY(frozen->take());
    // Shown as it is, not copied: the caller's one frame is shared until the release.
    QVERIFY(!picture.isDetached());
    QWidget overlay;
    // False does not mean that nothing is shown: finerPictureKeepsItsPixels expects the same
    // answer and then finds the picture in the overlay.
    QVERIFY(!frozen->showBehind(&overlay));
    frozen->release();
    // The overlay is still alive here, so a reference kept on its behalf would fail this too:
    // isDetached() is true only for a sole holder.
    QVERIFY(picture.isDetached());
    QVERIFY(!frozen->pixel(QPoint(1, 1)).has_value());
    QVERIFY(frozen->deviceRect().isEmpty());
}

void TestFrozenScreen::noPictureIsNotTaken()
{
    QVERIFY(!FrozenScreen::fromImage(QImage())->take());
}

void TestFrozenScreen::finerPictureKeepsItsPixels()
{
    // Twice the screen's resolution, as a desktop at output scale 2 gives it under XWayland:
    // read in its own pixels, shown one pixel of each 2 x 2 block per screen pixel.
    QImage picture = coordinatePicture(QSize(120, 80));
    const qreal ratio = qApp->devicePixelRatio();
    picture.setDevicePixelRatio(2 * ratio);
    auto frozen = FrozenScreen::fromImage(picture);
    QVERIFY(frozen->take());
    QCOMPARE(frozen->regions().size(), 1);
    QCOMPARE(frozen->regions().front().scale, 2.0);
    QCOMPARE(frozen->regions().front().screen, QRect(0, 0, 60, 40));
    QCOMPARE(frozen->deviceRect(), QRect(0, 0, 120, 80));
    QCOMPARE(*frozen->pixel(QPoint(119, 79)), coordinate(119, 79));
    QCOMPARE(frozen->pixels(QRect(5, 7, 2, 1)).pixel(1, 0), coordinate(6, 7));
    QWidget overlay;
    overlay.setGeometry(0, 0, 60, 40);
    QVERIFY(!frozen->showBehind(&overlay));
    const QImage shown = overlay.grab().toImage();
    QCOMPARE(shown.size(), (QSizeF(60, 40) * ratio).toSize());
    if (ratio == 1.0) {
        QCOMPARE(shown.pixel(0, 0), coordinate(0, 0));
        QCOMPARE(shown.pixel(13, 21), coordinate(26, 42));
        QCOMPARE(shown.pixel(59, 39), coordinate(118, 78));
    }
    // A picture at the screen's own resolution is not finer.
    auto same = FrozenScreen::fromImage(coordinatePicture(QSize(4, 4)));
    QVERIFY(same->take());
    QCOMPARE(same->regions().front().scale, 1.0);
}

void TestFrozenScreen::outputsAtTheirOwnScales()
{
    // One output at scale 1 beside one at 2, as a wlroots compositor copies them: each picture
    // at its own device resolution, the second's screen rectangle its logical size.
    const QImage first = coordinatePicture(QSize(40, 30));
    QImage second(QSize(20, 30), QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 20; ++x)
            second.setPixel(x, y, coordinate(100 + x, y));
    }
    auto frozen
        = FrozenScreen::fromOutputs({{first, QRect(0, 0, 40, 30)}, {second, QRect(40, 0, 10, 15)}});
    QVERIFY(frozen->take());
    // Shared, not copied, until the release.
    QVERIFY(!first.isDetached());
    const QList<FrozenScreen::Region> regions = frozen->regions();
    QCOMPARE(regions.size(), 2);
    QCOMPARE(regions[0].screen, QRect(0, 0, 40, 30));
    QCOMPARE(regions[0].scale, 1.0);
    QCOMPARE(regions[1].screen, QRect(40, 0, 10, 15));
    QCOMPARE(regions[1].scale, 2.0);
    // Apart in the picture, none overlapping, each holding its own pixels.
    QVERIFY(!regions[0].device.intersects(regions[1].device));
    QCOMPARE(regions[0].device.size(), QSize(40, 30));
    QCOMPARE(regions[1].device.size(), QSize(20, 30));
    QCOMPARE(*frozen->pixel(regions[0].device.bottomRight()), coordinate(39, 29));
    QCOMPARE(*frozen->pixel(regions[1].device.topLeft() + QPoint(19, 29)), coordinate(119, 29));
    // One read across the edge of the second output: its pixels, then none.
    const QImage edge
        = frozen->pixels(QRect(regions[1].device.topLeft() + QPoint(18, 0), QSize(3, 1)));
    QCOMPARE(FrozenScreen::pixelIn(edge, QPoint(1, 0)), std::optional<QRgb>(coordinate(119, 0)));
    QVERIFY(!FrozenScreen::pixelIn(edge, QPoint(2, 0)));

    // Shown on the screen: the first one to one, the second one device pixel of each block.
    QWidget overlay;
    overlay.setGeometry(0, 0, 50, 30);
    QVERIFY(!frozen->showBehind(&overlay));
    if (qApp->devicePixelRatio() == 1.0) {
        const QImage shown = overlay.grab().toImage();
        QCOMPARE(shown.pixel(39, 29), coordinate(39, 29));
        QCOMPARE(shown.pixel(40, 0), coordinate(100, 0));
        QCOMPARE(shown.pixel(45, 7), coordinate(110, 14));
        // Below the smaller output: nothing of the picture.
        QCOMPARE(shown.pixel(45, 20), qRgb(255, 255, 255));
    }
    frozen->release();
    QVERIFY(first.isDetached());
    QVERIFY(frozen->regions().isEmpty());
}

void TestFrozenScreen::fitToRoot_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("root");
    // A few root pixels and the picture's pixel each must show, worked out by hand.
    QTest::addColumn<QList<QPoint>>("at");
    QTest::addColumn<QList<QPoint>>("from");
    QTest::newRow("output scale 2") << QSize(1920, 1080) << QSize(960, 540)
                                    << QList<QPoint> {{0, 0}, {1, 1}, {480, 270}, {959, 539}}
                                    << QList<QPoint> {{0, 0}, {2, 2}, {960, 540}, {1918, 1078}};
    QTest::newRow("output scale 1.5")
        << QSize(1920, 1080) << QSize(1280, 720) << QList<QPoint> {{1, 1}, {3, 5}, {1279, 719}}
        << QList<QPoint> {{1, 1}, {4, 7}, {1918, 1078}};
    // The second output's first column is the picture's column 1920.
    QTest::newRow("two outputs, scale 2")
        << QSize(3840, 1080) << QSize(1920, 540) << QList<QPoint> {{959, 0}, {960, 0}, {1919, 539}}
        << QList<QPoint> {{1918, 0}, {1920, 0}, {3838, 1078}};
    // Nothing past the picture's column and row 1918 is shown.
    QTest::newRow("not a whole ratio")
        << QSize(1921, 1081) << QSize(960, 540) << QList<QPoint> {{1, 1}, {480, 270}, {959, 539}}
        << QList<QPoint> {{2, 2}, {960, 540}, {1918, 1078}};
}

void TestFrozenScreen::fitToRoot()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, root);
    QFETCH(QList<QPoint>, at);
    QFETCH(QList<QPoint>, from);
    const QImage fitted = ImageScreen::fitToRoot(coordinatePicture(picture), root);
    QCOMPARE(fitted.size(), root);
    // Each root pixel is the picture's pixel at the same place, never a blend.
    for (int y = 0; y < root.height(); y += 7) {
        for (int x = 0; x < root.width(); x += 5) {
            const int px = int(qint64(x) * picture.width() / root.width());
            const int py = int(qint64(y) * picture.height() / root.height());
            if (fitted.pixel(x, y) != coordinate(px, py))
                QFAIL(qPrintable(QStringLiteral("root pixel %1,%2").arg(x).arg(y)));
        }
    }
    for (qsizetype i = 0; i < at.size(); ++i)
        QCOMPARE(fitted.pixel(at[i]), coordinate(from[i].x(), from[i].y()));
}

void TestFrozenScreen::fitToRootKeepsSameSize()
{
    const QImage picture = coordinatePicture(QSize(64, 48));
    QCOMPARE(ImageScreen::fitToRoot(picture, QSize(64, 48)).constBits(), picture.constBits());
}

QTEST_MAIN(TestFrozenScreen)
#include "tst_frozenscreen.moc"

/*
 * Checks the two conversions of DeviceGeometry against rows of worked numbers. The filledPixels
 * rows expect the pixels whose centre lies in the scaled rectangle, a centre on the left or top
 * edge being in and one on the right or bottom edge out. The covering rows expect each coarse
 * pixel that the fine rectangle touches, however little.
 */
#include "platform/screen/devicegeometry.h"

#include <QTest>

class TestDeviceGeometry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filledPixels_data();
    void filledPixels();
    void covering_data();
    void covering();
};

void TestDeviceGeometry::filledPixels_data()
{
    QTest::addColumn<QRect>("logical");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRect>("device");
    QTest::newRow("scale 1") << QRect(10, 20, 30, 40) << QPoint(0, 0) << 1.0
                             << QRect(10, 20, 30, 40);
    // The origin is in device pixels, added after the scaling: the corner stays at (7, 5) rather
    // than (14, 10).
    QTest::newRow("scale 2, from an origin")
        << QRect(0, 0, 4, 3) << QPoint(7, 5) << 2.0 << QRect(7, 5, 8, 6);
    // Edges at 1.5 and 6 across, 1.5 and 4.5 down: the centre on the top edge is in, the one
    // on the bottom edge out.
    QTest::newRow("scale 1.5") << QRect(1, 1, 3, 2) << QPoint(0, 0) << 1.5 << QRect(1, 1, 5, 3);
    // Across from -30 to 19.5: the centre of pixel 19 is on the right edge and out, which leaves
    // -30 to 18, 49 pixels.
    QTest::newRow("scale 1.5, partly off the screen")
        << QRect(-20, -8, 33, 17) << QPoint(0, 0) << 1.5 << QRect(-30, -12, 49, 25);
    // From 1.25 to 2.5 across: the centre on the right edge is out.
    QTest::newRow("scale 1.25, a centre on the right edge")
        << QRect(1, 0, 1, 1) << QPoint(0, 0) << 1.25 << QRect(1, 0, 1, 1);
}

void TestDeviceGeometry::filledPixels()
{
    QFETCH(QRect, logical);
    QFETCH(QPoint, origin);
    QFETCH(qreal, ratio);
    QFETCH(QRect, device);
    QCOMPARE(DeviceGeometry::filledPixels(logical, QPointF(origin), ratio), device);
}

void TestDeviceGeometry::covering_data()
{
    QTest::addColumn<QRect>("fine");
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<QRect>("coarse");
    QTest::newRow("factor 1") << QRect(5, 6, 7, 8) << 1.0 << QRect(5, 6, 7, 8);
    QTest::newRow("factor 2, whole blocks") << QRect(4, 2, 6, 4) << 2.0 << QRect(2, 1, 3, 2);
    QTest::newRow("factor 2, parts of blocks") << QRect(3, 3, 2, 2) << 2.0 << QRect(1, 1, 2, 2);
    // One device pixel at 1.5 lies across two logical ones.
    QTest::newRow("factor 1.5, one pixel") << QRect(1, 1, 1, 1) << 1.5 << QRect(0, 0, 2, 2);
    // 1921 / 1.5 is 1280.67 and 1081 / 1.5 is 720.67: the part of a pixel at the end counts whole.
    QTest::newRow("factor 1.5, a screen")
        << QRect(0, 0, 1921, 1081) << 1.5 << QRect(0, 0, 1281, 721);
    // The top, -1 / 1.5 = -0.67, has to go down to -1; rounding toward zero would lose the row.
    QTest::newRow("factor 1.5, left of the origin")
        << QRect(-3, -1, 3, 1) << 1.5 << QRect(-2, -1, 2, 1);
}

void TestDeviceGeometry::covering()
{
    QFETCH(QRect, fine);
    QFETCH(qreal, factor);
    QFETCH(QRect, coarse);
    QCOMPARE(DeviceGeometry::covering(fine, factor), coarse);
}

QTEST_GUILESS_MAIN(TestDeviceGeometry)
#include "tst_devicegeometry.moc"

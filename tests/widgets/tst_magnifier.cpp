#include "capture/magnifier.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

const QRect Monitor(0, 0, 800, 600);
const QRect SecondMonitor(800, 0, 640, 480);
constexpr int Size = Magnifier::DeviceSize;
constexpr int Gap = Magnifier::Gap;

// The pixels around a pointer: each names its column and row; the top-left one has no pixel
// of the picture beneath it.
QImage aroundPicture()
{
    QImage image(Magnifier::Span, Magnifier::Span, QImage::Format_ARGB32);
    for (int row = 0; row < Magnifier::Span; ++row) {
        for (int column = 0; column < Magnifier::Span; ++column)
            image.setPixel(column, row, qRgb(column * 16, row * 16, 99));
    }
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    return image;
}

QImage uniform(QRgb colour)
{
    QImage image(Magnifier::Span, Magnifier::Span, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The magnifier as it shows on the screen, in device pixels.
QImage shown(Magnifier &magnifier)
{
    return magnifier.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the picture starts inside the grabbed widget, in device pixels.
QPoint canvasOrigin(const Magnifier &magnifier, const QPoint &pointer, const QRect &monitor)
{
    const qreal ratio = magnifier.devicePixelRatioF();
    const QRect device = Magnifier::placement(pointer, monitor);
    return device.topLeft() - (QPointF(magnifier.geometry().topLeft()) * ratio).toPoint();
}

} // namespace

class TestMagnifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void blocksArePixels();
    void centreOutlineContrasts_data();
    void centreOutlineContrasts();
};

void TestMagnifier::placement_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<QPoint>("corner");
    const int after = 1 + Gap;
    // clang-format off
    QTest::newRow("right and below")   << QPoint(100, 100) << Monitor << QPoint(100 + after, 100 + after);
    QTest::newRow("right edge: left")  << QPoint(790, 100) << Monitor << QPoint(790 - Gap - Size, 100 + after);
    QTest::newRow("bottom edge: above") << QPoint(100, 590) << Monitor << QPoint(100 + after, 590 - Gap - Size);
    QTest::newRow("bottom right corner") << QPoint(799, 599) << Monitor << QPoint(799 - Gap - Size, 599 - Gap - Size);
    QTest::newRow("just fits right")   << QPoint(800 - after - Size, 10) << Monitor << QPoint(800 - Size, 10 + after);
    QTest::newRow("one short right")   << QPoint(800 - after - Size + 1, 10) << Monitor << QPoint(800 - after - Size + 1 - Gap - Size, 10 + after);
    QTest::newRow("top left corner")   << QPoint(0, 0) << Monitor << QPoint(after, after);
    // On the monitor the pointer is on, not the one beside it.
    QTest::newRow("second monitor, its left edge") << QPoint(801, 200) << SecondMonitor << QPoint(801 + after, 200 + after);
    QTest::newRow("second monitor, its far corner") << QPoint(1439, 479) << SecondMonitor << QPoint(1439 - Gap - Size, 479 - Gap - Size);
    // clang-format on
}

void TestMagnifier::placement()
{
    QFETCH(QPoint, pointer);
    QFETCH(QRect, monitor);
    QFETCH(QPoint, corner);
    const QRect place = Magnifier::placement(pointer, monitor);
    QCOMPARE(place.topLeft(), corner);
    QCOMPARE(place.size(), QSize(Size, Size));
    QVERIFY(!place.contains(pointer));
    QVERIFY(monitor.contains(place));
}

void TestMagnifier::blocksArePixels()
{
    Magnifier magnifier(nullptr);
    const QImage around = aroundPicture();
    const QPoint pointer(100, 100);
    magnifier.showAround(around, pointer, Monitor);
    const QImage picture = shown(magnifier);
    const QPoint origin = canvasOrigin(magnifier, pointer, Monitor);
    // Each block is its pixel, every device pixel of it, one device pixel a grid line apart.
    for (int row = 0; row < Magnifier::Span; ++row) {
        for (int column = 0; column < Magnifier::Span; ++column) {
            if ((column == 0 && row == 0)
                || (column == Magnifier::Centre && row == Magnifier::Centre))
                continue;
            const QRect block = Magnifier::blockRect(column, row).translated(origin);
            QCOMPARE(block.size(), QSize(Magnifier::Block, Magnifier::Block));
            for (const QPoint &at : {block.topLeft(), block.bottomRight(), block.center()}) {
                if (picture.pixel(at) != around.pixel(column, row))
                    QFAIL(qPrintable(QStringLiteral("block %1,%2 at %3,%4")
                                         .arg(column)
                                         .arg(row)
                                         .arg(at.x())
                                         .arg(at.y())));
            }
            QVERIFY(picture.pixel(block.topLeft() - QPoint(1, 1)) != around.pixel(column, row));
        }
    }
    // No pixel beneath: a neutral pattern of two greys, not a colour.
    const QRect missing = Magnifier::blockRect(0, 0).translated(origin);
    for (int y = missing.top(); y <= missing.bottom(); ++y) {
        for (int x = missing.left(); x <= missing.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
        }
    }
    QVERIFY(picture.pixel(missing.topLeft()) != picture.pixel(missing.topLeft() + QPoint(4, 0)));
}

void TestMagnifier::centreOutlineContrasts_data()
{
    QTest::addColumn<QRgb>("fill");
    QTest::addColumn<QRgb>("outline");
    QTest::newRow("on black") << qRgb(0, 0, 0) << qRgb(255, 255, 255);
    QTest::newRow("on white") << qRgb(255, 255, 255) << qRgb(0, 0, 0);
    QTest::newRow("on dark blue") << qRgb(10, 0, 255) << qRgb(255, 255, 255);
    QTest::newRow("on yellow") << qRgb(255, 255, 0) << qRgb(0, 0, 0);
}

void TestMagnifier::centreOutlineContrasts()
{
    QFETCH(QRgb, fill);
    QFETCH(QRgb, outline);
    Magnifier magnifier(nullptr);
    const QPoint pointer(300, 300);
    magnifier.showAround(uniform(fill), pointer, Monitor);
    const QImage picture = shown(magnifier);
    const QPoint origin = canvasOrigin(magnifier, pointer, Monitor);
    const QRect centre
        = Magnifier::blockRect(Magnifier::Centre, Magnifier::Centre).translated(origin);
    const QRect ring = centre.adjusted(-1, -1, 1, 1);
    for (const QPoint &at : {ring.topLeft(), ring.topRight(), ring.bottomLeft(), ring.bottomRight(),
                             QPoint(ring.center().x(), ring.top())})
        QCOMPARE(picture.pixel(at), outline);
    QCOMPARE(picture.pixel(centre.center()), fill);
}

QTEST_MAIN(TestMagnifier)
#include "tst_magnifier.moc"

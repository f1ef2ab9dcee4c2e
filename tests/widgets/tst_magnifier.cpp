/*
 * Checks a Magnifier in device pixels: the geometry it derives from a screen ratio, where it is
 * placed beside a pointer, and what render() paints from a square picture Magnifier::Span pixels a
 * side. Each test builds one, for a given ratio or with the default, and placement_data works out
 * its corners from the magnifier's own size and gap. Rendered pictures are read back through
 * blockRect() and textRect(), so sizeInLogicalPixels is the ground for the rest: it ties those
 * rectangles to the block and grid widths.
 */
#include "capture/magnifier.h"

#include <QTest>

namespace {

const QRect Monitor(0, 0, 800, 600);
const QRect SecondMonitor(800, 0, 640, 480);

// The pixels around a pointer: each names its column and row; the top-left one has no pixel
// of the picture beneath it.
QImage aroundPicture()
{
    QImage image(Magnifier::Span, Magnifier::Span, QImage::Format_ARGB32);
    for (int row = 0; row < Magnifier::Span; ++row) {
        // Steps of 16 keep neighbours apart and fit a byte while Span is at most 16; at 17 the
        // last column would be 256 and wrap to 0.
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

} // namespace

class TestMagnifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sizeInLogicalPixels_data();
    void sizeInLogicalPixels();
    void placement_data();
    void placement();
    void placementClearOfReadout_data();
    void placementClearOfReadout();
    void blocksArePixels_data();
    void blocksArePixels();
    void centreOutlineContrasts_data();
    void centreOutlineContrasts();
    void showsCentreHex();
};

// Blocks are 8 times the ratio; the grid line is the ratio rounded to whole pixels, so 1.25 keeps
// 1 and 1.5 takes 2.
void TestMagnifier::sizeInLogicalPixels_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("grid");
    QTest::newRow("1") << 1.0 << 8 << 1;
    QTest::newRow("1.25") << 1.25 << 10 << 1;
    QTest::newRow("1.5") << 1.5 << 12 << 2;
    QTest::newRow("2") << 2.0 << 16 << 2;
}

void TestMagnifier::sizeInLogicalPixels()
{
    QFETCH(qreal, ratio);
    QFETCH(int, block);
    QFETCH(int, grid);
    const Magnifier magnifier(ratio);
    QCOMPARE(magnifier.block(), block);
    QCOMPARE(magnifier.gridLine(), grid);
    // About the same size in logical pixels at every scale, in whole device pixels.
    const int side = Magnifier::Span * (block + grid) + grid;
    // The side counts one grid line with each block and one more to close the far edge.
    QCOMPARE(magnifier.deviceSize().width(), side);
    QVERIFY(qAbs(side / ratio - magnifier.deviceSize().width() / ratio) < 1.0);
    // Rounding shifts the size a little: a column with its grid line takes 9 logical pixels at 1,
    // 11 / 1.25 = 8.8 at 1.25 and 14 / 1.5 = 9.33 at 1.5, hence a tolerance around 136.
    QVERIFY(qAbs(side / ratio - 136) < 16);
    // right() and bottom() of a QRect name the last pixel inside, hence each - 1; the closing grid
    // line takes the final columns, past the last block.
    QCOMPARE(magnifier.blockRect(Magnifier::Span - 1, 0).right(), side - 1 - grid);
    QCOMPARE(magnifier.textRect().top(), side);
    QCOMPARE(magnifier.textRect().bottom(), magnifier.deviceSize().height() - 1);
}

void TestMagnifier::placement_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<QPoint>("corner");
    const Magnifier m;
    const int w = m.deviceSize().width();
    const int h = m.deviceSize().height();
    const int gap = m.gap();
    // The pointer's own pixel is stepped over to the right and below. To the left and above,
    // subtracting the gap and the size already ends before it, so both ways leave gap free pixels.
    const int after = 1 + gap;
    // clang-format off
    QTest::newRow("right and below")   << QPoint(100, 100) << Monitor << QPoint(100 + after, 100 + after);
    QTest::newRow("right edge: left")  << QPoint(790, 100) << Monitor << QPoint(790 - gap - w, 100 + after);
    QTest::newRow("bottom edge: above") << QPoint(100, 590) << Monitor << QPoint(100 + after, 590 - gap - h);
    QTest::newRow("bottom right corner") << QPoint(799, 599) << Monitor << QPoint(799 - gap - w, 599 - gap - h);
    // The last column covered is 800 - w + w - 1 = 799, the monitor's last. In the next row the
    // pointer is one pixel further, the right side no longer fits and the left is taken.
    QTest::newRow("just fits right")   << QPoint(800 - after - w, 10) << Monitor << QPoint(800 - w, 10 + after);
    QTest::newRow("one short right")   << QPoint(800 - after - w + 1, 10) << Monitor << QPoint(800 - after - w + 1 - gap - w, 10 + after);
    QTest::newRow("top left corner")   << QPoint(0, 0) << Monitor << QPoint(after, after);
    // On the monitor the pointer is on, not the one beside it.
    QTest::newRow("second monitor, its left edge") << QPoint(801, 200) << SecondMonitor << QPoint(801 + after, 200 + after);
    // The pointer is on the monitor's last pixel, 800 + 640 - 1 and 480 - 1, so both directions
    // turn by this monitor's bounds.
    QTest::newRow("second monitor, its far corner") << QPoint(1439, 479) << SecondMonitor << QPoint(1439 - gap - w, 479 - gap - h);
    // clang-format on
}

void TestMagnifier::placement()
{
    QFETCH(QPoint, pointer);
    QFETCH(QRect, monitor);
    QFETCH(QPoint, corner);
    const Magnifier magnifier;
    const QRect place = magnifier.placement(pointer, monitor);
    QCOMPARE(place.topLeft(), corner);
    QCOMPARE(place.size(), magnifier.deviceSize());
    QVERIFY(!place.contains(pointer));
    QVERIFY(monitor.contains(place));
}

void TestMagnifier::placementClearOfReadout_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("pointer");
    // A status bar's readout and a swatch, as the main window puts them near the screen's
    // middle; the pointer above, left of, on and below them. In logical pixels: all of it,
    // the monitor included, is in device pixels at the scale.
    QTest::newRow("above the readout") << 1.0 << QPoint(300, 380);
    QTest::newRow("left of it, above") << 1.0 << QPoint(240, 300);
    QTest::newRow("on the readout") << 1.0 << QPoint(330, 405);
    QTest::newRow("just below it") << 1.0 << QPoint(330, 425);
    QTest::newRow("beside the swatch") << 1.0 << QPoint(470, 200);
    QTest::newRow("at 2, above the readout") << 2.0 << QPoint(300, 380);
    QTest::newRow("at 2, beside the swatch") << 2.0 << QPoint(470, 200);
    QTest::newRow("at 1.5, near the bottom") << 1.5 << QPoint(300, 560);
}

void TestMagnifier::placementClearOfReadout()
{
    QFETCH(qreal, ratio);
    QFETCH(QPoint, pointer);
    // Position and size are scaled and rounded apart: at 1.5 the first rectangle's top 403 becomes
    // 604.5, so 605, and its width 155 becomes 232.5, so 233.
    const auto device = [ratio](const QRect &r) {
        return QRect((QPointF(r.topLeft()) * ratio).toPoint(), (QSizeF(r.size()) * ratio).toSize());
    };
    const QList<QRect> readout {device(QRect(306, 403, 155, 16)), device(QRect(469, 403, 91, 16)),
                                device(QRect(480, 230, 33, 17))};
    const QRect monitor = device(Monitor);
    // The table's pointer is logical and has to be scaled before the call: (300, 560) at 1.5
    // becomes (450, 840) on a monitor of 1200 x 900.
    pointer = (QPointF(pointer) * ratio).toPoint();
    const Magnifier magnifier(ratio);
    const QRect place = magnifier.placement(pointer, monitor, readout);
    QVERIFY(monitor.contains(place));
    QVERIFY(!place.contains(pointer));
    for (const QRect &part : readout)
        QVERIFY2(!place.intersects(part),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 covers the readout")
                                .arg(place.x())
                                .arg(place.y())
                                .arg(place.width())
                                .arg(place.height())));
}

void TestMagnifier::blocksArePixels_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
}

void TestMagnifier::blocksArePixels()
{
    QFETCH(qreal, ratio);
    const Magnifier magnifier(ratio);
    const QImage around = aroundPicture();
    const QImage picture = magnifier.render(around);
    QCOMPARE(picture.size(), magnifier.deviceSize());
    // Each block is its pixel, every device pixel of it, a grid line apart from the next.
    for (int row = 0; row < Magnifier::Span; ++row) {
        for (int column = 0; column < Magnifier::Span; ++column) {
            // These two have no plain block to compare here: the first gets the pattern checked
            // below, the centre is left to centreOutlineContrasts.
            if ((column == 0 && row == 0)
                || (column == Magnifier::Centre && row == Magnifier::Centre))
                continue;
            const QRect block = magnifier.blockRect(column, row);
            QCOMPARE(block.size(), QSize(magnifier.block(), magnifier.block()));
            for (int y = block.top(); y <= block.bottom(); ++y) {
                for (int x = block.left(); x <= block.right(); ++x) {
                    if (picture.pixel(x, y) != around.pixel(column, row))
                        QFAIL(qPrintable(QStringLiteral("block %1,%2 at %3,%4")
                                             .arg(column)
                                             .arg(row)
                                             .arg(x)
                                             .arg(y)));
                }
            }
            // One step up and left of a block is a crossing of grid lines or a corner of the
            // centre's outline, so blocks that ran together would fail here.
            QVERIFY(picture.pixel(block.topLeft() - QPoint(1, 1)) != around.pixel(column, row));
        }
    }
    // No pixel beneath: a neutral pattern of two greys, not a colour.
    const QRect missing = magnifier.blockRect(0, 0);
    for (int y = missing.top(); y <= missing.bottom(); ++y) {
        for (int x = missing.left(); x <= missing.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
        }
    }
    // Four pixels along is still inside the block, which is at least 8 wide at these ratios, and
    // has to land on the other grey.
    QVERIFY(picture.pixel(missing.topLeft()) != picture.pixel(missing.topLeft() + QPoint(4, 0)));
}

// Dark blue has a channel at 255 and still takes a white outline, while yellow takes a black one,
// so the choice cannot rest on the brightest channel.
void TestMagnifier::centreOutlineContrasts_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRgb>("fill");
    QTest::addColumn<QRgb>("outline");
    QTest::newRow("on black") << 1.0 << qRgb(0, 0, 0) << qRgb(255, 255, 255);
    QTest::newRow("on white") << 1.0 << qRgb(255, 255, 255) << qRgb(0, 0, 0);
    QTest::newRow("on dark blue") << 1.0 << qRgb(10, 0, 255) << qRgb(255, 255, 255);
    QTest::newRow("on yellow") << 1.0 << qRgb(255, 255, 0) << qRgb(0, 0, 0);
    QTest::newRow("on white at 2") << 2.0 << qRgb(255, 255, 255) << qRgb(0, 0, 0);
}

void TestMagnifier::centreOutlineContrasts()
{
    QFETCH(qreal, ratio);
    QFETCH(QRgb, fill);
    QFETCH(QRgb, outline);
    const Magnifier magnifier(ratio);
    const QImage picture = magnifier.render(uniform(fill));
    const QRect centre = magnifier.blockRect(Magnifier::Centre, Magnifier::Centre);
    // The outline is as thick as a grid line, not a hairline at a higher scale.
    const int g = magnifier.gridLine();
    // The outline lies in the grid lines around the centre block, so the neighbours stay whole and
    // the centre keeps its fill up to its corner.
    const QRect ring = centre.adjusted(-g, -g, g, g);
    // Four corners, then the first and last row of the top edge: at g = 2 those are ring.top() and
    // ring.top() + 1, so a line one pixel thick would fail.
    for (const QPoint &at :
         {ring.topLeft(), ring.topRight(), ring.bottomLeft(), ring.bottomRight(),
          QPoint(ring.center().x(), ring.top()), QPoint(ring.center().x(), ring.top() + g - 1)})
        QCOMPARE(picture.pixel(at), outline);
    QCOMPARE(picture.pixel(centre.center()), fill);
    QCOMPARE(picture.pixel(centre.topLeft()), fill);
}

void TestMagnifier::showsCentreHex()
{
    // The hex text under the blocks: the centre pixel's, which a picture of another centre
    // does not show.
    const Magnifier magnifier;
    // Only the centre pixel changes between the two renders, so a difference in the text strip can
    // come from nothing else.
    QImage around = uniform(qRgb(10, 0, 255));
    around.setPixel(Magnifier::Centre, Magnifier::Centre, qRgb(255, 255, 255));
    QCOMPARE(Magnifier::hexText(around.pixel(Magnifier::Centre, Magnifier::Centre)),
             QStringLiteral("#FFFFFF"));
    const QRect text = magnifier.textRect();
    // Cut down to the strip before comparing, since the centre block differs between the renders
    // anyway.
    const QImage one = magnifier.render(around).copy(text);
    around.setPixel(Magnifier::Centre, Magnifier::Centre, qRgb(0, 0, 0));
    const QImage other = magnifier.render(around).copy(text);
    QVERIFY(one != other);
    // Text, not an empty strip: the strip holds two colours at least.
    QSet<QRgb> colours;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x)
            colours.insert(one.pixel(x, y));
    }
    QVERIFY(colours.size() >= 2);
}

QTEST_MAIN(TestMagnifier)
#include "tst_magnifier.moc"

/*
 * Checks the application icon, the toolbar pictures and the pipette pointer pixel by pixel, first
 * as they are drawn and then as they come out at screen scales from 1 to 3. The scaled ones go
 * through sharpFault, which compares them with the drawing they come from and returns a text
 * saying what is wrong, empty when nothing is. Block edges come from Images::scaledSharpStart, so
 * the tests and the scaling share one rule for where a source pixel begins. Rows come from the
 * slots ending in _data, which Qt Test runs before the test of the same name.
 */
#include "resources/images.h"

#include <QCursor>
#include <QImage>
#include <QSet>
#include <QTest>

#include <cmath>
#include <utility>

namespace {

// The set of different colours in an image. Converting to ARGB32 first gives images of any format,
// indexed ones included, the same kind of pixel value, so that sets from two images can be
// compared or subtracted.
QSet<QRgb> coloursOf(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            // Every fully transparent pixel is the one transparent "colour" of the file.
            colours.insert(qAlpha(pixel) == 0 ? 0u : pixel);
        }
    }
    return colours;
}

} // namespace

class TestImages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void applicationIconSizes();
    void applicationIconPicture_data();
    void applicationIconPicture();
    void toolbarPicture_data();
    void toolbarPicture();
    void toolbarPictureOutOfRange_data();
    void toolbarPictureOutOfRange();
    void pointer();
    void toolbarIconScales_data();
    void toolbarIconScales();
    void pipetteCursorScales_data();
    void pipetteCursorScales();
    void applicationIconDoubled();
};

// Asks for the sizes by name rather than by a count, so further sizes in the icon do not fail
// this.
void TestImages::applicationIconSizes()
{
    const QIcon icon = Images::application();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(48, 48)));
}

void TestImages::applicationIconPicture_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("32") << 32;
    QTest::newRow("48") << 48;
}

void TestImages::applicationIconPicture()
{
    QFETCH(int, size);
    // Drawn at this size, not scaled from another one.
    const QImage image = Images::application().pixmap(size, size).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    // An upper limit, not an exact number: mixed shades from smooth scaling would soon push the
    // count past 16.
    QVERIFY(coloursOf(image).size() <= 16);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            QCOMPARE(qAlpha(image.pixel(x, y)), 255);
    }
    // The fields behind the pipette: green, blue / red, green.
    const int last = size - 1;
    QCOMPARE(image.pixel(0, 0), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(last, 0), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(0, last), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(last, last), qRgb(0, 255, 0));
}

// Makes a row for each of the three pictures at each size in Images::toolbarPictureSizes, so a
// size added there needs a resource file too. The 16-pixel file has no size in its name
// (:/toolbar_copy.xpm), the others do (:/toolbar_copy-24.xpm). Picture 2 is the one expected to
// have no pixel in the mask colour.
void TestImages::toolbarPicture_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("hasMaskPixels");
    const char *const names[] = {"capture", "select", "copy"};
    for (int index = 1; index <= 3; ++index) {
        for (const int size : Images::toolbarPictureSizes) {
            const QString file = size == 16
                ? QStringLiteral(":/toolbar_%1.xpm").arg(QLatin1String(names[index - 1]))
                : QStringLiteral(":/toolbar_%1-%2.xpm")
                      .arg(QLatin1String(names[index - 1]))
                      .arg(size);
            QTest::addRow("%d %s at %d", index, names[index - 1], size)
                << index << size << file << (index != 2);
        }
    }
}

// Compares the file as drawn with the pixmap that Images makes of it: a pixel in the mask colour
// has to become fully transparent, and every other pixel has to stay exactly as it was.
void TestImages::toolbarPicture()
{
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(QString, file);
    QFETCH(bool, hasMaskPixels);

    const QImage drawn = QImage(file).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(drawn.size(), QSize(size, size));
    // Every size drawn in the colours of the 16-pixel drawing: nothing mixed.
    const QString smallest = file.section(u'-', 0, 0).remove(QLatin1String(".xpm"));
    // The file name is cut at the dash to reach the 16-pixel drawing: :/toolbar_copy-24.xpm gives
    // :/toolbar_copy. A name without a dash comes through whole, hence the removal of .xpm. The
    // set difference is empty when this size uses no colour the small one lacks; using fewer is
    // allowed.
    QCOMPARE(coloursOf(drawn) - coloursOf(QImage(smallest + QLatin1String(".xpm"))), QSet<QRgb>());

    const QPixmap pixmap = Images::toolbarPicture(index, size);
    QCOMPARE(pixmap.size(), QSize(size, size));
    const QImage shown = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int masked = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb source = drawn.pixel(x, y);
            QCOMPARE(qAlpha(source), 255); // the mask lives in the colour, not in the file
            if (source == Images::toolbarMaskColor) {
                ++masked;
                QCOMPARE(qAlpha(shown.pixel(x, y)), 0);
            } else {
                QCOMPARE(shown.pixel(x, y), source);
            }
        }
    }
    // Without this count, a picture that lost its mask colour would pass the loop above with
    // nothing to make transparent.
    QCOMPARE(masked > 0, hasMaskPixels);
}

void TestImages::toolbarPictureOutOfRange_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::newRow("0") << 0 << 16;
    QTest::newRow("4") << 4 << 16;
    QTest::newRow("-1") << -1 << 16;
    // Sizes are not scaled to here: 32 is no drawing's size, so the result is a null pixmap,
    // although toolbarIcon does show 32 pixels at scale 2.
    QTest::newRow("1 at a size not drawn") << 1 << 32;
    QTest::newRow("3 at 0") << 3 << 0;
}

void TestImages::toolbarPictureOutOfRange()
{
    QFETCH(int, index);
    QFETCH(int, size);
    QVERIFY(Images::toolbarPicture(index, size).isNull());
}

// Checks the unscaled pointer: the quarter above and left of (16, 16) is empty, the tip at (16,
// 16) is dark, and some clearly red pixel lies in the last 8 x 8 corner. pipetteCursorScales
// relies on the first two to find the hot spot again after scaling.
void TestImages::pointer()
{
    const QImage image = Images::pointer101().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(32, 32));
    QVERIFY(coloursOf(image).size() <= 256);

    bool redInLowerRight = false;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // A pointer mask has one bit a pixel: nothing half transparent.
            QVERIFY2(qAlpha(pixel) == 0 || qAlpha(pixel) == 255,
                     qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            if (x < 16 && y < 16)
                QVERIFY2(qAlpha(pixel) == 0, qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            if (x >= 24 && y >= 24 && qAlpha(pixel) == 255 && qRed(pixel) > 160
                && qGreen(pixel) < 80 && qBlue(pixel) < 80)
                redInLowerRight = true;
        }
    }
    // The tip on the hot spot is opaque and dark, so the user sees where the sample comes from.
    const QRgb tip = image.pixel(16, 16);
    QCOMPARE(qAlpha(tip), 255);
    QVERIFY(qGray(tip) < 64);
    QVERIFY(redInLowerRight);
}

namespace {

// What is wrong with scaled as a sharp copy of source, or nothing: each of its pixels is
// exactly the colour of the source pixel it lies in, and every source pixel covers a block of
// ratio's size, rounded down or up.
QString sharpFault(const QImage &source, const QImage &scaled, qreal ratio)
{
    const QImage from = source.convertToFormat(QImage::Format_ARGB32);
    const QImage to = scaled.convertToFormat(QImage::Format_ARGB32);
    // toSize() rounds to the nearest whole pixel, which also absorbs a tiny error in the ratio: 24
    // * (28 / 24.0) has to come to 28.
    if (to.size() != (QSizeF(from.size()) * ratio).toSize())
        return QStringLiteral("size %1x%2").arg(to.width()).arg(to.height());
    // The two sizes a block may have. At ratio 1.75 a source pixel covers 1 or 2 pixels each way;
    // at a whole ratio such as 2 both limits are 2, so every block has to be equal.
    const int low = int(std::floor(ratio)), high = int(std::ceil(ratio));
    for (int sy = 0; sy < from.height(); ++sy) {
        const int top = Images::scaledSharpStart(sy, from.height(), to.height());
        // The start of the next source pixel is the end of this one, so neighbouring blocks share
        // an edge with no gap or overlap. For the last row this asks for the index from.height(),
        // one past the end.
        const int bottom = Images::scaledSharpStart(sy + 1, from.height(), to.height());
        for (int sx = 0; sx < from.width(); ++sx) {
            const int left = Images::scaledSharpStart(sx, from.width(), to.width());
            const int right = Images::scaledSharpStart(sx + 1, from.width(), to.width());
            if (right - left < low || right - left > high || bottom - top < low
                || bottom - top > high)
                return QStringLiteral("block of (%1, %2) is %3x%4")
                    .arg(sx)
                    .arg(sy)
                    .arg(right - left)
                    .arg(bottom - top);
            for (int y = top; y < bottom; ++y) {
                for (int x = left; x < right; ++x) {
                    if (to.pixel(x, y) != from.pixel(sx, sy))
                        return QStringLiteral("(%1, %2) is not the colour of (%3, %4)")
                            .arg(x)
                            .arg(y)
                            .arg(sx)
                            .arg(sy);
                }
            }
        }
    }
    return {};
}

} // namespace

// Lists for each scale the size of the drawing that should be used. The icon is 16 logical pixels,
// so scale 2.5 needs 40 pixels, made of the 20-pixel drawing in blocks of 2. Of these scales only
// 1.75 gives uneven blocks: 28 pixels from the 24-pixel drawing, each source pixel 1 or 2 wide.
void TestImages::toolbarIconScales_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<int>("drawn");
    // 1, 1.25 and 1.5 are drawings of their own; 2, 2.5 and 3 blocks of one; 1.75 the nearest.
    const std::pair<qreal, int> scales[]
        = {{1.0, 16}, {1.25, 20}, {1.5, 24}, {1.75, 24}, {2.0, 16}, {2.5, 20}, {3.0, 24}};
    for (int index = 1; index <= 3; ++index) {
        for (const auto &[ratio, drawn] : scales)
            QTest::addRow("picture %d at %g", index, ratio)
                << index << ratio << QIcon::Normal << drawn;
    }
    // The toolkit's greyed form is made sharp at the scale too.
    QTest::newRow("picture 1 disabled at 1") << 1 << 1.0 << QIcon::Disabled << 16;
    QTest::newRow("picture 3 disabled at 1.5") << 3 << 1.5 << QIcon::Disabled << 24;
    QTest::newRow("picture 2 disabled at 2") << 2 << 2.0 << QIcon::Disabled << 16;
}

// Checks first which drawing is chosen for the scale, then that the icon's pixmap is a sharp copy
// of it.
void TestImages::toolbarIconScales()
{
    QFETCH(int, index);
    QFETCH(qreal, ratio);
    QFETCH(QIcon::Mode, mode);
    QFETCH(int, drawn);
    const int pixels = int(std::lround(16 * ratio));
    QCOMPARE(Images::toolbarPictureSizeFor(pixels), drawn);
    // The expected picture goes through a plain QIcon at the drawn size, so that the mode is
    // applied before any scaling. For the disabled rows this gives the greyed colours that the
    // scaled icon has to repeat exactly.
    const QImage picture
        = QIcon(Images::toolbarPicture(index, drawn)).pixmap(drawn, mode).toImage();
    const QPixmap shown = Images::toolbarIcon(index).pixmap(QSize(16, 16), ratio, mode);
    QCOMPARE(shown.devicePixelRatio(), ratio);
    // The ratio is that of the drawing to the pixels shown, not the screen's: at scale 2.5 it is
    // 40 / 20 = 2.
    const QString fault = sharpFault(picture, shown.toImage(), qreal(pixels) / drawn);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // At a size drawn, the drawing as it is, pixel for pixel.
    if (pixels == drawn) {
        QImage pixelsShown = shown.toImage().convertToFormat(QImage::Format_ARGB32);
        // QCOMPARE on images also compares their device pixel ratios, and the one shown carries
        // the screen's.
        pixelsShown.setDevicePixelRatio(1.0);
        QCOMPARE(pixelsShown, picture.convertToFormat(QImage::Format_ARGB32));
    }
}

// Both values follow from the 32-pixel pointer with its tip at (16, 16): at 1.75 the size is 32 *
// 1.75 = 56 and the hot spot 16 * 1.75 = 28.
void TestImages::pipetteCursorScales_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("size");
    QTest::addColumn<QPoint>("hotSpot");
    QTest::newRow("1") << 1.0 << 32 << QPoint(16, 16);
    QTest::newRow("1.25") << 1.25 << 40 << QPoint(20, 20);
    QTest::newRow("1.5") << 1.5 << 48 << QPoint(24, 24);
    QTest::newRow("1.75") << 1.75 << 56 << QPoint(28, 28);
    QTest::newRow("2") << 2.0 << 64 << QPoint(32, 32);
    QTest::newRow("3") << 3.0 << 96 << QPoint(48, 48);
}

void TestImages::pipetteCursorScales()
{
    QFETCH(qreal, ratio);
    QFETCH(int, size);
    QFETCH(QPoint, hotSpot);
    const QCursor cursor = Images::pipetteCursor(ratio);
    const QPixmap picture = cursor.pixmap();
    // In device pixels: a pointer picture with a ratio of its own gets its hot spot misplaced.
    QCOMPARE(picture.devicePixelRatio(), 1.0);
    QCOMPARE(picture.size(), QSize(size, size));
    QCOMPARE(cursor.hotSpot(), hotSpot);
    const QImage original = Images::pointer101().toImage();
    const QString fault = sharpFault(original, picture.toImage(), ratio);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The hot spot is on the tip, and the pixel above and left of it is not.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    // The hot spot has to be the first pixel of the tip's block. At 1.5 the tip starts at (24,
    // 24), while (23, 23) still belongs to source pixel (15, 15), in the transparent quarter. A
    // hot spot further inside a larger block would fail the second check.
    QCOMPARE(image.pixel(hotSpot), original.convertToFormat(QImage::Format_ARGB32).pixel(16, 16));
    QCOMPARE(qAlpha(image.pixel(hotSpot - QPoint(1, 1))), 0);
}

// Asks for 32 and 48 at a ratio of 2 and expects 64 and 96 pixels in which each drawn pixel is a
// block of 2 x 2. Size 16 is not in the list: doubled it is 32 pixels, a size that has a drawing
// of its own.
void TestImages::applicationIconDoubled()
{
    const QIcon icon = Images::application();
    for (const int size : {32, 48}) {
        const QImage drawn = icon.pixmap(size, size).toImage();
        const QImage doubled = icon.pixmap(QSize(size, size), 2.0).toImage();
        const QString fault = sharpFault(drawn, doubled, 2.0);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(size).arg(fault)));
    }
}

// QPixmap and QCursor need a GUI application object, which this main creates before the tests run.
QTEST_MAIN(TestImages)
#include "tst_images.moc"

#include "resources/images.h"

#include <QImage>
#include <QSet>
#include <QTest>

namespace {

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
};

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

void TestImages::toolbarPicture_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("maxColours");
    QTest::addColumn<bool>("hasMaskPixels");
    QTest::newRow("1 capture") << 1 << QStringLiteral(":/toolbar_capture.xpm") << (1 << 24) << true;
    QTest::newRow("2 select") << 2 << QStringLiteral(":/toolbar_select.xpm") << (1 << 24) << false;
    QTest::newRow("3 copy") << 3 << QStringLiteral(":/toolbar_copy.xpm") << 16 << true;
}

void TestImages::toolbarPicture()
{
    QFETCH(int, index);
    QFETCH(QString, file);
    QFETCH(int, maxColours);
    QFETCH(bool, hasMaskPixels);

    const QImage drawn = QImage(file).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(drawn.size(), QSize(16, 16));
    QVERIFY(coloursOf(drawn).size() <= maxColours);

    const QPixmap pixmap = Images::toolbarPicture(index);
    QCOMPARE(pixmap.size(), QSize(16, 16));
    const QImage shown = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int masked = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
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
    QCOMPARE(masked > 0, hasMaskPixels);
}

void TestImages::toolbarPictureOutOfRange_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("0") << 0;
    QTest::newRow("4") << 4;
    QTest::newRow("-1") << -1;
}

void TestImages::toolbarPictureOutOfRange()
{
    QFETCH(int, index);
    QVERIFY(Images::toolbarPicture(index).isNull());
}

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

QTEST_MAIN(TestImages)
#include "tst_images.moc"

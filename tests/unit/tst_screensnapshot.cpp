// Runs against a private Xvfb that the test starts itself; without Xvfb it is skipped.

#include "platform/screen/screensnapshot_p.h"
#include "privatexvfb.h"
#include "x11testing.h"

#include <QGuiApplication>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 240;

using X11Testing::Block;
using X11Testing::connection;

const Block Blocks[] = {
    {QRect(0, 0, 1, 1), qRgb(10, 0, 255)}, // the very first pixel
    {QRect(40, 30, 50, 20), qRgb(255, 128, 0)}, // a block in the middle
    {QRect(319, 239, 1, 1), qRgb(1, 2, 3)}, // the very last pixel
    {QRect(100, 100, 80, 60), qRgb(0, 0, 0)}, // black
    {QRect(200, 10, 30, 200), qRgb(255, 255, 255)}, // white
};
const QRgb Background = qRgb(40, 80, 120);

// Paints the blocks straight onto the root window and waits until the server has done it.
void paintRoot()
{
    QList<Block> blocks {{QRect(0, 0, ScreenWidth, ScreenHeight), Background}};
    for (const Block &block : Blocks)
        blocks.append(block);
    X11Testing::fill(X11Testing::rootScreen()->root, blocks);
}

QRgb expectedAt(const QPoint &point)
{
    QRgb colour = Background;
    for (const Block &block : Blocks) {
        if (block.rect.contains(point))
            colour = block.colour;
    }
    return colour;
}

} // namespace

class TestScreenSnapshot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void grabGivesRootPixels();
    void repeatedGrabsLeaveNothing();
};

void TestScreenSnapshot::initTestCase()
{
    QVERIFY(connection());
    paintRoot();
}

void TestScreenSnapshot::grabGivesRootPixels()
{
    const QImage image = ScreenSnapshot::grab();
    QCOMPARE(image.size(), QSize(ScreenWidth, ScreenHeight));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    QCOMPARE(image.devicePixelRatio(), 1.0);
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            const QRgb expected = expectedAt(QPoint(x, y));
            if (image.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(image.pixel(x, y), 8, 16)
                                     .arg(expected, 8, 16)));
        }
    }
}

void TestScreenSnapshot::repeatedGrabsLeaveNothing()
{
    for (int i = 0; i < 50; ++i) {
        const QImage image = ScreenSnapshot::grab();
        QCOMPARE(image.pixel(0, 0), qRgb(10, 0, 255));
    }
    // The server still answers this connection: no error has broken it.
    QCOMPARE(xcb_connection_has_error(connection()), 0);
}

int main(int argc, char **argv)
{
    unsetenv("QT_SCALE_FACTOR");
    return PrivateXvfb::run<QGuiApplication, TestScreenSnapshot>(argc, argv,
                                                                 QSize(ScreenWidth, ScreenHeight));
}

#include "tst_screensnapshot.moc"

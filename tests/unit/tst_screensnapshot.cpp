// Runs against a private Xvfb that the test starts itself; without Xvfb it is skipped.

#include "platform/screensnapshot_p.h"
#include "privatexvfb.h"
#include "x11testing.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <unistd.h>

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

// This process's shared-memory segments: one "nattch" figure (attachments) for each.
QList<int> ownSegments()
{
    QList<int> attachments;
    QFile file(QStringLiteral("/proc/sysvipc/shm"));
    if (!file.open(QIODevice::ReadOnly))
        return attachments;
    file.readLine(); // the column names
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        // key shmid perms size cpid lpid nattch ...
        if (fields.size() > 6 && fields.at(4).toLongLong() == getpid())
            attachments.append(fields.at(6).toInt());
    }
    return attachments;
}

} // namespace

class TestScreenSnapshot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void grabGivesRootPixels_data();
    void grabGivesRootPixels();
    void segmentLivesWithImageOnly();
    void repeatedGrabsLeaveNothing();
};

void TestScreenSnapshot::initTestCase()
{
    QVERIFY(connection());
    paintRoot();
}

void TestScreenSnapshot::grabGivesRootPixels_data()
{
    QTest::addColumn<ScreenSnapshot::Method>("method");
    QTest::newRow("shared memory") << ScreenSnapshot::Method::SharedMemory;
    QTest::newRow("Qt's grab") << ScreenSnapshot::Method::QtGrab;
}

void TestScreenSnapshot::grabGivesRootPixels()
{
    QFETCH(ScreenSnapshot::Method, method);
    ScreenSnapshot snapshot(method);
    // Xvfb has the extension, so asking for shared memory must give it.
    QCOMPARE(snapshot.method(), method);
    snapshot.copyScreen();
    const QImage image = snapshot.release();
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

void TestScreenSnapshot::segmentLivesWithImageOnly()
{
    QVERIFY(ownSegments().isEmpty());
    {
        ScreenSnapshot snapshot;
        QCOMPARE(snapshot.method(), ScreenSnapshot::Method::SharedMemory);
        QCOMPARE(ownSegments(), QList<int>({2})); // this process and the server
        snapshot.copyScreen();
        QImage image = snapshot.release();
        // The server lets go when it handles the detach request, a moment later.
        QTRY_COMPARE(ownSegments(), QList<int>({1}));
        const QImage shared = image; // copies share the one frame
        image = QImage();
        QCOMPARE(ownSegments(), QList<int>({1}));
        QCOMPARE(shared.pixel(45, 35), qRgb(255, 128, 0));
    }
    QVERIFY(ownSegments().isEmpty());

    // A snapshot dropped before its copy gives everything back too.
    {
        ScreenSnapshot unused;
    }
    QTRY_VERIFY(ownSegments().isEmpty());
}

void TestScreenSnapshot::repeatedGrabsLeaveNothing()
{
    for (int i = 0; i < 50; ++i) {
        const QImage image = ScreenSnapshot::grab();
        QCOMPARE(image.pixel(0, 0), qRgb(10, 0, 255));
    }
    QTRY_VERIFY(ownSegments().isEmpty());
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

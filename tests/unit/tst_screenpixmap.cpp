// Runs against a private Xvfb that the test starts itself; without Xvfb it is skipped.

#include "platform/screen/screenpixmap_p.h"
#include "privatexvfb.h"
#include "x11testing.h"

#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace {

const QSize ScreenSize(320, 240);
const QRgb Background = qRgb(40, 80, 120);
// A window of another client's on the screen, which the picture must hold too.
const QRect WindowRect(150, 150, 40, 30);
const QRgb WindowColour = qRgb(7, 200, 9);

using X11Testing::Block;
using X11Testing::connection;
using X11Testing::fill;
using X11Testing::Reply;

const xcb_screen_t *screen()
{
    return X11Testing::rootScreen();
}

void waitForServer()
{
    X11Testing::sync();
}

// A plain mapped window of the given background colour; the server paints it.
xcb_window_t mapWindow(const QRect &rect, QRgb colour)
{
    xcb_connection_t *c = connection();
    const xcb_window_t window = xcb_generate_id(c);
    const quint32 values[] = {colour & 0xFFFFFF, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen()->root, qint16(rect.x()),
                      qint16(rect.y()), quint16(rect.width()), quint16(rect.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    waitForServer();
    return window;
}

// One pixel of a drawable as the server holds it, or -1.
qint64 serverPixel(xcb_drawable_t drawable, const QPoint &at)
{
    xcb_connection_t *c = connection();
    const Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, qint16(at.x()),
                                          qint16(at.y()), 1, 1, ~0u),
                            nullptr));
    if (!reply)
        return -1;
    const uint8_t *b = xcb_get_image_data(reply.get());
    return b[0] | b[1] << 8 | b[2] << 16;
}

// The id of the next resource made on Qt's connection: xcb hands them out in order, one step
// of the server's id mask apart, so the pixmap a ScreenPixmap makes first has this id.
quint32 nextResourceId()
{
    xcb_connection_t *c = connection();
    const quint32 mask = xcb_get_setup(c)->resource_id_mask;
    return xcb_generate_id(c) + (mask & (~mask + 1));
}

bool drawableExists(quint32 id)
{
    xcb_generic_error_t *error = nullptr;
    const Reply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), &error));
    const Reply<xcb_generic_error_t> failure(error);
    return reply != nullptr;
}

} // namespace

class TestScreenPixmap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void pixel_data();
    void pixel();
    void frozenAtCopy();
    void backgroundOfWindow();
    void releaseFreesPixmap();
    void repeatedCopiesLeaveNothing();
};

void TestScreenPixmap::initTestCase()
{
    QVERIFY(ScreenPixmap::available());
    mapWindow(WindowRect, WindowColour);
}

void TestScreenPixmap::init()
{
    // Drawn afresh for each test: a test may change it, and a window closed over the root
    // leaves the root's plain background behind.
    fill(screen()->root,
         {{QRect(QPoint(0, 0), ScreenSize), Background},
          {QRect(0, 0, 1, 1), qRgb(10, 0, 255)},
          {QRect(40, 30, 50, 20), qRgb(255, 128, 0)},
          {QRect(319, 239, 1, 1), qRgb(1, 2, 3)},
          {QRect(100, 100, 20, 20), qRgb(0, 0, 0)},
          {QRect(200, 10, 30, 20), qRgb(255, 255, 255)}});
}

void TestScreenPixmap::pixel_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<std::optional<QRgb>>("colour");
    QTest::newRow("first pixel") << QPoint(0, 0) << std::optional<QRgb>(qRgb(10, 0, 255));
    QTest::newRow("block") << QPoint(45, 35) << std::optional<QRgb>(qRgb(255, 128, 0));
    QTest::newRow("beside the block") << QPoint(90, 35) << std::optional<QRgb>(Background);
    QTest::newRow("last pixel") << QPoint(319, 239) << std::optional<QRgb>(qRgb(1, 2, 3));
    QTest::newRow("black") << QPoint(110, 110) << std::optional<QRgb>(qRgb(0, 0, 0));
    QTest::newRow("white") << QPoint(210, 15) << std::optional<QRgb>(qRgb(255, 255, 255));
    QTest::newRow("a window on the screen")
        << QPoint(150, 150) << std::optional<QRgb>(WindowColour);
    QTest::newRow("left of the screen") << QPoint(-1, 0) << std::optional<QRgb>();
    QTest::newRow("right of the screen") << QPoint(320, 0) << std::optional<QRgb>();
    QTest::newRow("below the screen") << QPoint(0, 240) << std::optional<QRgb>();
}

void TestScreenPixmap::pixel()
{
    QFETCH(QPoint, position);
    QFETCH(std::optional<QRgb>, colour);
    ScreenPixmap frozen;
    QVERIFY(frozen.isValid());
    QCOMPARE(frozen.deviceRect(), QRect(QPoint(0, 0), ScreenSize));
    frozen.copyScreen();
    QCOMPARE(frozen.pixel(position), colour);
}

void TestScreenPixmap::frozenAtCopy()
{
    ScreenPixmap frozen;
    frozen.copyScreen();
    fill(screen()->root, {{QRect(40, 30, 50, 20), qRgb(0, 255, 0)}});
    const xcb_window_t later = mapWindow(QRect(0, 0, 10, 10), qRgb(9, 9, 9));
    QCOMPARE(frozen.pixel(QPoint(45, 35)), std::optional<QRgb>(qRgb(255, 128, 0)));
    QCOMPARE(frozen.pixel(QPoint(0, 0)), std::optional<QRgb>(qRgb(10, 0, 255)));
    xcb_destroy_window(connection(), later);
}

void TestScreenPixmap::backgroundOfWindow()
{
    ScreenPixmap frozen;
    frozen.copyScreen();
    // The server alone draws the window, from the picture, as it maps.
    xcb_connection_t *c = connection();
    const xcb_window_t window = xcb_generate_id(c);
    const quint32 overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen()->root, 0, 0,
                      quint16(ScreenSize.width()), quint16(ScreenSize.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    QVERIFY(frozen.showOn(window));
    // Change the screen first: the window shows the picture, not what is beneath it.
    fill(screen()->root, {{QRect(40, 30, 50, 20), qRgb(0, 255, 0)}});
    xcb_map_window(c, window);
    waitForServer();
    QCOMPARE(serverPixel(window, QPoint(45, 35)), qint64(0xFF8000));
    QCOMPARE(serverPixel(window, QPoint(319, 239)), qint64(0x010203));
    QCOMPARE(serverPixel(window, QPoint(150, 150)), qint64(WindowColour & 0xFFFFFF));
    frozen.release();
    xcb_destroy_window(c, window);

    // A window that cannot have a background is refused, and the refusal leaves the
    // connection working.
    ScreenPixmap other;
    const xcb_window_t inputOnly = xcb_generate_id(c);
    xcb_create_window(c, 0, inputOnly, screen()->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    QVERIFY(!other.showOn(inputOnly));
    QVERIFY(!other.showOn(0));
    xcb_destroy_window(c, inputOnly);
    QCOMPARE(xcb_connection_has_error(c), 0);
}

void TestScreenPixmap::releaseFreesPixmap()
{
    quint32 id = nextResourceId();
    {
        ScreenPixmap frozen;
        QVERIFY(drawableExists(id));
        frozen.copyScreen();
        frozen.release();
        QVERIFY(!frozen.isValid());
        QCOMPARE(frozen.pixel(QPoint(0, 0)), std::nullopt);
        QVERIFY(!drawableExists(id));
    }
    // Dropped without a copy or a release: the destructor frees it.
    id = nextResourceId();
    {
        ScreenPixmap unused;
        QVERIFY(drawableExists(id));
    }
    QVERIFY(!drawableExists(id));
}

void TestScreenPixmap::repeatedCopiesLeaveNothing()
{
    for (int i = 0; i < 50; ++i) {
        ScreenPixmap frozen;
        frozen.copyScreen();
        QCOMPARE(frozen.pixel(QPoint(0, 0)), std::optional<QRgb>(qRgb(10, 0, 255)));
    }
    QCOMPARE(xcb_connection_has_error(connection()), 0);
}

int main(int argc, char **argv)
{
    unsetenv("QT_SCALE_FACTOR");
    return PrivateXvfb::run<QGuiApplication, TestScreenPixmap>(argc, argv, ScreenSize);
}

#include "tst_screenpixmap.moc"

// The frozen screen on an X server without a compositing manager, as the program makes it:
// the root copied into a server pixmap as the overlay appears. Runs against a private Xvfb
// that the test starts itself; without Xvfb it is skipped.

#include "platform/screen/frozenscreen.h"
#include "privatexvfb.h"
#include "x11testing.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <optional>

namespace {

const QSize ScreenSize(200, 150);
const QRect Block(30, 20, 40, 30);
const QRgb BlockColour = qRgb(255, 128, 0);
const QRgb Background = qRgb(40, 80, 120);

void paintRoot(QRgb block)
{
    X11Testing::fill(X11Testing::rootScreen()->root,
                     {{QRect(QPoint(0, 0), ScreenSize), Background}, {Block, block}});
}

} // namespace

class TestServerScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsAfterShowingOnly();
};

void TestServerScreen::readsAfterShowingOnly()
{
    paintRoot(BlockColour);
    std::unique_ptr<FrozenScreen> frozen = FrozenScreen::create();
    QVERIFY(frozen->take());
    QCOMPARE(frozen->deviceRect(), QRect(QPoint(0, 0), ScreenSize));
    // Not copied yet: the copy follows the overlay's map, and a read does not make it.
    QCOMPARE(frozen->pixel(Block.center()), std::nullopt);
    QCOMPARE(qAlpha(frozen->pixels(Block).pixel(0, 0)), 0);

    QWidget overlay(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    overlay.setGeometry(QRect(QPoint(0, 0), ScreenSize));
    QVERIFY(frozen->showBehind(&overlay));
    // The screen changes under the overlay; the picture keeps what it showed.
    paintRoot(qRgb(0, 255, 0));
    QCOMPARE(frozen->pixel(Block.center()), std::optional<QRgb>(BlockColour));
    QCOMPARE(frozen->pixel(QPoint(0, 0)), std::optional<QRgb>(Background));
    const QImage area = frozen->pixels(QRect(Block.topLeft() - QPoint(1, 0), QSize(2, 1)));
    QCOMPARE(FrozenScreen::pixelIn(area, QPoint(0, 0)), std::optional<QRgb>(Background));
    QCOMPARE(FrozenScreen::pixelIn(area, QPoint(1, 0)), std::optional<QRgb>(BlockColour));
    QCOMPARE(frozen->pixel(QPoint(ScreenSize.width(), 0)), std::nullopt);

    frozen->release();
    QCOMPARE(frozen->pixel(Block.center()), std::nullopt);
    overlay.hide();
}

int main(int argc, char **argv)
{
    unsetenv("QT_SCALE_FACTOR");
    // A plain X server, whatever session the test runs in.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
    return PrivateXvfb::run<QApplication, TestServerScreen>(argc, argv, ScreenSize);
}

#include "tst_serverscreen.moc"

// Mouse events enter through the overlay's window, so Qt routes them to whatever lies
// under the point, as it does for a person's pointer.
#define QTEST_QPA_MOUSE_HANDLING

#include "capture/frmcapture.h"
#include "capture/magnifier.h"
#include "colour/colorvalue.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/layout.h"
#include "platform/screen/devicegeometry.h"
#include "platform/screen/frozenscreen.h"
#include "widgets/fonts.h"
#include "widgets/panelstatusbar.h"
#include "widgets/picturebox.h"
#include "widgets/twips.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <functional>

namespace {

const QRect ToolPictureRect(160, 30, 33, 17);
const QRect SBarRect(8, 210, 250, 20);

// Blocks of known colour, in logical pixels; the rest of the picture is mid grey.
const QRect BlackBlock(20, 20, 20, 20);
const QRect VioletBlock(60, 20, 20, 20); // red 10, green 0, blue 255
const QRect ColourBlock(100, 20, 20, 20); // a colour each test chooses
const QRgb Grey = qRgb(128, 128, 128);

// A frozen picture smaller than the screen, so that the far corner has no pixel of it.
// It is built at the screen's device resolution, as a grab would be.
QImage makePicture(const QColor &block = Qt::white)
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QSize logical(300, 260);
    QImage image((QSizeF(logical) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Grey);
    QPainter painter(&image);
    painter.fillRect(BlackBlock, Qt::black);
    painter.fillRect(VioletBlock, QColor(10, 0, 255));
    painter.fillRect(ColourBlock, block);
    // Under the swatch and the labels, so a readout there shows what lies beneath them.
    painter.fillRect(ToolPictureRect, QColor(1, 2, 3));
    painter.fillRect(SBarRect, QColor(200, 100, 50));
    return image;
}

// What the main window hands the overlay for a status bar at sbar: its two text places, as
// a status bar of the window's panels has them, in the panels' font.
ReadoutPlaces placesFor(const QRect &toolPicture, const QRect &sbar)
{
    PanelStatusBar bar;
    bar.resize(sbar.size());
    bar.setPanelWidths(Twips::toPixelsX(Layout::Panel1Width),
                       Twips::toPixelsX(Layout::Panel2Width));
    return {toolPicture, bar.textRect(1).translated(sbar.topLeft()),
            bar.textRect(2).translated(sbar.topLeft()), bar.panel(1)->font()};
}

// Every device pixel names its own place (red x, green y, blue 77, each coordinate's low
// byte), for following the pointer pixel by pixel. scale: the picture's device pixels per
// device pixel of the screen, as a desktop at an output scale of 2 gives under XWayland.
QImage makeCoordinatePicture(int scale = 1)
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio() * scale;
    QImage image((QSizeF(300, 260) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, 77));
    }
    return image;
}

QString coordinateHex(const QPoint &device)
{
    return QStringLiteral("#%1%2%3")
        .arg(device.x() & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(device.y() & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(77, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// An overlay with what its pick is given, kept until runOverlay hands it to exec() as the
// main window does.
class PickOverlay : public frmCapture
{
public:
    PickOverlay(const ReadoutPlaces &places, std::unique_ptr<FrozenScreen> frozen)
        : places(places)
        , frozen(std::move(frozen))
    {
    }

    ReadoutPlaces places;
    std::unique_ptr<FrozenScreen> frozen;
};

// Runs the overlay modally; whileOpen acts on it from inside its event loop. Whatever
// whileOpen leaves open is closed, so a failing test cannot hang.
int runOverlay(PickOverlay &overlay, const std::function<void(frmCapture *)> &whileOpen)
{
    bool ran = false;
    QTimer::singleShot(0, &overlay, [&] {
        auto *modal = qobject_cast<frmCapture *>(QApplication::activeModalWidget());
        if (modal == &overlay && QTest::qWaitForWindowExposed(modal)) {
            ran = true;
            whileOpen(modal);
        }
        if (overlay.isVisible())
            overlay.close();
    });
    const int result = overlay.exec(overlay.places, std::move(overlay.frozen));
    if (!ran)
        QTest::qFail("the overlay was not the modal window, or never showed", __FILE__, __LINE__);
    return result;
}

QColor swatchColour(const frmCapture *overlay)
{
    return overlay->PicCapture().fill;
}

// The device pixels a logical rectangle of the main window fills, its inside at the origin.
QRect deviceCover(const QRect &logical, qreal ratio)
{
    return DeviceGeometry::filledPixels(logical, QPointF(0, 0), ratio);
}

// The logical rectangle of the overlay that covers device pixels wholly.
QRect logicalCover(const QRect &device, qreal ratio)
{
    return DeviceGeometry::covering(device, ratio);
}

QImage shownPicture(frmCapture *overlay)
{
    return overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QPoint centre(const QRect &rect)
{
    return rect.topLeft() + QPoint(rect.width() / 2, rect.height() / 2);
}

} // namespace

class TestFrmCapture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void beforeFirstMove();
    void placement_data();
    void placement();
    void readout_data();
    void readout();
    void readoutIsWhatTheWindowShows_data();
    void readoutIsWhatTheWindowShows();
    void moveRepaintsOnlyReadout();
    void paintsPictureOneToOne();
    void leftPressPicks_data();
    void leftPressPicks();
    void otherButtonsCloseWithoutPick_data();
    void otherButtonsCloseWithoutPick();
    void outsidePictureTakesNothing_data();
    void outsidePictureTakesNothing();
    void escapeClosesWithoutPick();
    void keysMoveByDevicePixels_data();
    void keysMoveByDevicePixels();
    void keysPick_data();
    void keysPick();
    void finerPictureClick_data();
    void finerPictureClick();
    void pipetteHoldsTheFocus();
    void readoutSpokenAtAListenersPace();
    void magnifierShowsPixelsAround_data();
    void magnifierShowsPixelsAround();
    void outputsOfMixedScales_data();
    void outputsOfMixedScales();
    void pictureSharedAndReleased();
};

void TestFrmCapture::beforeFirstMove()
{
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makePicture()));
    QColor face;
    runOverlay(overlay, [&](frmCapture *o) {
        // The overlay covers what the frozen screen covers, and the window manager has no say.
        QCOMPARE(o->geometry(), QRect(0, 0, 300, 260));
        QVERIFY(o->windowFlags().testFlag(Qt::BypassWindowManagerHint));
        QVERIFY(o->labRGB().text.isEmpty());
        QVERIFY(o->labHEX().text.isEmpty());
        QVERIFY(o->magnifierPlace().isNull());
        QCOMPARE(o->accessibleName(), QStringLiteral(u"画面上の色を取得"));
        face = swatchColour(o);
        // The pointer picture is made for the screen's device pixels, the hot spot on its tip.
        const qreal ratio = o->devicePixelRatio();
        QCOMPARE(o->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(o->cursor().hotSpot(), QPoint(16, 16) * ratio);
        QCOMPARE(o->cursor().pixmap().size(), QSize(32, 32) * ratio);
    });
    QCOMPARE(face, QFrame().palette().color(QPalette::Button));
}

void TestFrmCapture::placement_data()
{
    QTest::addColumn<QRect>("toolPicture");
    QTest::addColumn<QRect>("sbar");
    QTest::newRow("on the screen") << ToolPictureRect << SBarRect;
    // Nothing pulls controls of a main window partly off the screen back onto it.
    QTest::newRow("partly off the screen") << QRect(-20, -8, 33, 17) << QRect(-100, 590, 250, 20);
}

void TestFrmCapture::placement()
{
    QFETCH(QRect, toolPicture);
    QFETCH(QRect, sbar);
    const ReadoutPlaces places = placesFor(toolPicture, sbar);
    PickOverlay overlay(places, FrozenScreen::fromImage(makePicture()));
    runOverlay(overlay, [&](frmCapture *o) {
        const qreal ratio = o->devicePixelRatio();
        // The swatch over ToolPicture, each label over the whole place of its status text.
        QCOMPARE(o->PicCapture().place, deviceCover(toolPicture, ratio));
        QCOMPARE(o->labRGB().place, deviceCover(places.rgbText, ratio));
        QCOMPARE(o->labHEX().place, deviceCover(places.hexText, ratio));
        // Opaque, in the button face, wherever they lie on the overlay.
        const QImage shown = shownPicture(o);
        const QRgb face = o->palette().color(QPalette::Button).rgb();
        for (const QRect &label : {o->labRGB().place, o->labHEX().place}) {
            const QRect inner = label.adjusted(1, 1, -1, -1) & shown.rect();
            if (inner.isEmpty())
                continue;
            QCOMPARE(shown.pixel(inner.topLeft()), face);
            QCOMPARE(shown.pixel(inner.bottomRight()), face);
        }
    });
}

void TestFrmCapture::readout_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("rgb");
    QTest::addColumn<QString>("hex");
    QTest::newRow("black") << centre(BlackBlock) << QColor(0, 0, 0)
                           << QStringLiteral(u"R：0 G：0 B：0") << QStringLiteral("#000000");
    QTest::newRow("10/0/255") << centre(VioletBlock) << QColor(10, 0, 255)
                              << QStringLiteral(u"R：10 G：0 B：255") << QStringLiteral("#0A00FF");
    QTest::newRow("block's last pixel")
        << VioletBlock.bottomRight() << QColor(10, 0, 255) << QStringLiteral(u"R：10 G：0 B：255")
        << QStringLiteral("#0A00FF");
    QTest::newRow("next to the block")
        << VioletBlock.bottomRight() + QPoint(1, 1) << QColor(Grey)
        << QStringLiteral(u"R：128 G：128 B：128") << QStringLiteral("#808080");
    // No pixel of the picture there: shown as black.
    QTest::newRow("outside the picture")
        << QPoint(400, 400) << QColor(0, 0, 0) << QStringLiteral(u"R：0 G：0 B：0")
        << QStringLiteral("#000000");
    // Over the overlay's own controls the readout is of the picture beneath them.
    QTest::newRow("over PicCapture")
        << centre(ToolPictureRect) << QColor(1, 2, 3) << QStringLiteral(u"R：1 G：2 B：3")
        << QStringLiteral("#010203");
    QTest::newRow("over labRGB") << SBarRect.topLeft() + QPoint(20, 8) << QColor(200, 100, 50)
                                 << QStringLiteral(u"R：200 G：100 B：50")
                                 << QStringLiteral("#C86432");
    QTest::newRow("over labHEX") << SBarRect.topLeft() + QPoint(180, 8) << QColor(200, 100, 50)
                                 << QStringLiteral(u"R：200 G：100 B：50")
                                 << QStringLiteral("#C86432");
}

void TestFrmCapture::readout()
{
    QFETCH(QPoint, position);
    QFETCH(QColor, colour);
    QFETCH(QString, rgb);
    QFETCH(QString, hex);
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makePicture()));
    QSignalSpy spy(&overlay, &frmCapture::picked);
    runOverlay(overlay, [&](frmCapture *o) {
        // Somewhere else first, so that the move under test has something to change.
        QTest::mouseMove(o, QPoint(150, 150));
        QTest::mouseMove(o, position);
        QCOMPARE(swatchColour(o), colour);
        QCOMPARE(o->labRGB().text, rgb);
        QCOMPARE(o->labHEX().text, hex);
        // Said to a screen reader once the pipette rests.
        QTRY_COMPARE(o->spokenReadout(), rgb + QLatin1Char(' ') + hex);
        QVERIFY(o->isVisible());
    });
    QCOMPARE(spy.count(), 0);
}

void TestFrmCapture::moveRepaintsOnlyReadout()
{
    // Records the overlay's own paints; a paint of the whole screen would show up here.
    struct PaintRecorder : QObject
    {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    };

    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makePicture()));
    PaintRecorder recorder;
    runOverlay(overlay, [&](frmCapture *o) {
        // The paints of the showing are over before the moves are watched.
        QCoreApplication::sendPostedEvents();
        o->installEventFilter(&recorder);
        const qreal ratio = o->devicePixelRatio();
        QTest::mouseMove(o, centre(BlackBlock));
        QRegion readout = logicalCover(o->magnifierPlace(), ratio);
        QTest::mouseMove(o, centre(VioletBlock));
        readout += logicalCover(o->magnifierPlace(), ratio);
        QTRY_VERIFY(!recorder.painted.isEmpty());
        // Nothing to wait for: a stray paint of the whole overlay would come in this time.
        QTest::qWait(20);
        for (const QRect &part : {o->PicCapture().place, o->labRGB().place, o->labHEX().place})
            readout += logicalCover(part, ratio);
        QVERIFY2(recorder.painted.subtracted(readout).isEmpty(),
                 "the overlay repainted outside the readout and the magnifier");
        // The magnifier's new place and the readout were painted.
        QVERIFY(recorder.painted.contains(logicalCover(o->magnifierPlace(), ratio)));
        QVERIFY(recorder.painted.intersects(logicalCover(o->labRGB().place, ratio)));
        o->removeEventFilter(&recorder);
    });
}

void TestFrmCapture::paintsPictureOneToOne()
{
    const QImage picture = makePicture();
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect), FrozenScreen::fromImage(picture));
    runOverlay(overlay, [&](frmCapture *o) {
        const QImage shown = o->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.devicePixelRatio(), picture.devicePixelRatio());
        // Every device pixel of the picture between the swatch and the labels, as it was.
        const qreal ratio = picture.devicePixelRatio();
        const QRect compared(0, qRound(50 * ratio), picture.width(), qRound(150 * ratio));
        for (int y = compared.top(); y <= compared.bottom(); ++y) {
            for (int x = compared.left(); x <= compared.right(); ++x) {
                if (shown.pixel(x, y) != picture.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("device pixel %1,%2 differs").arg(x).arg(y)));
            }
        }
    });
}

void TestFrmCapture::leftPressPicks_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("colour");
    QTest::newRow("black") << centre(BlackBlock) << 0;
    QTest::newRow("10/0/255") << centre(VioletBlock) << (255 << 16 | 10);
    // A press over the swatch or a label acts as a press on the overlay.
    QTest::newRow("over PicCapture") << centre(ToolPictureRect) << (3 << 16 | 2 << 8 | 1);
    QTest::newRow("over labHEX") << SBarRect.topLeft() + QPoint(180, 8)
                                 << (50 << 16 | 100 << 8 | 200);
}

void TestFrmCapture::leftPressPicks()
{
    QFETCH(QPoint, position);
    QFETCH(int, colour);
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makePicture()));
    QSignalSpy spy(&overlay, &frmCapture::picked);
    bool openAtPick = false;
    connect(&overlay, &frmCapture::picked, this, [&] { openAtPick = overlay.isVisible(); });
    const int result = runOverlay(overlay, [&](frmCapture *o) {
        QTest::mouseMove(o, position);
        QTest::mousePress(o, Qt::LeftButton, {}, position);
    });
    QCOMPARE(result, 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<ColorValue>(), colour);
    QVERIFY(openAtPick);
    QVERIFY(!overlay.isVisible());
}

// The readout shows black where the picture has no pixel, but that black is not the screen's:
// a press or a key there takes nothing, and the overlay closes all the same.
void TestFrmCapture::outsidePictureTakesNothing_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("left press") << false;
    QTest::newRow("return") << true;
}

void TestFrmCapture::outsidePictureTakesNothing()
{
    QFETCH(bool, byKey);
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makePicture()));
    QSignalSpy spy(&overlay, &frmCapture::picked);
    const QPoint outside(400, 400);
    const int result = runOverlay(overlay, [&](frmCapture *o) {
        QTest::mouseMove(o, QPoint(150, 150));
        QTest::mouseMove(o, outside);
        QCOMPARE(o->labHEX().text, QStringLiteral("#000000"));
        if (byKey)
            QTest::keyClick(o, Qt::Key_Return);
        else
            QTest::mousePress(o, Qt::LeftButton, {}, outside);
    });
    QCOMPARE(result, 0);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!overlay.isVisible());
}

void TestFrmCapture::otherButtonsCloseWithoutPick_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestFrmCapture::otherButtonsCloseWithoutPick()
{
    QFETCH(Qt::MouseButton, button);
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makePicture()));
    QSignalSpy spy(&overlay, &frmCapture::picked);
    bool closedByPress = false;
    const int result = runOverlay(overlay, [&](frmCapture *o) {
        QTest::mouseMove(o, centre(VioletBlock));
        QTest::mousePress(o, button, {}, centre(VioletBlock));
        closedByPress = !o->isVisible();
    });
    QVERIFY(closedByPress);
    QCOMPARE(result, 0);
    QCOMPARE(spy.count(), 0);
}

void TestFrmCapture::escapeClosesWithoutPick()
{
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makePicture()));
    QSignalSpy spy(&overlay, &frmCapture::picked);
    bool closedByKey = false;
    const int result = runOverlay(overlay, [&](frmCapture *o) {
        QTest::mouseMove(o, centre(VioletBlock));
        QTest::keyClick(o, Qt::Key_Escape);
        closedByKey = !o->isVisible();
    });
    QVERIFY(closedByKey);
    QCOMPARE(result, 0);
    QCOMPARE(spy.count(), 0);
}

void TestFrmCapture::keysMoveByDevicePixels_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QPoint>("moved");
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
    QTest::newRow("left") << 1 << QList<int> {Qt::Key_Left} << none << QPoint(-1, 0);
    QTest::newRow("right") << 1 << QList<int> {Qt::Key_Right} << none << QPoint(1, 0);
    QTest::newRow("up") << 1 << QList<int> {Qt::Key_Up} << none << QPoint(0, -1);
    QTest::newRow("down") << 1 << QList<int> {Qt::Key_Down} << none << QPoint(0, 1);
    QTest::newRow("shift+left") << 1 << QList<int> {Qt::Key_Left} << shift << QPoint(-10, 0);
    QTest::newRow("shift+down") << 1 << QList<int> {Qt::Key_Down} << shift << QPoint(0, 10);
    QTest::newRow("right, right, up")
        << 1 << QList<int> {Qt::Key_Right, Qt::Key_Right, Qt::Key_Up} << none << QPoint(2, -1);
    // A picture twice the screen's size: from a block's top-left pixel, one device pixel at a
    // time within the block and across into the next.
    QTest::newRow("scale 2: right, within the block")
        << 2 << QList<int> {Qt::Key_Right} << none << QPoint(1, 0);
    QTest::newRow("scale 2: down, within the block")
        << 2 << QList<int> {Qt::Key_Down} << none << QPoint(0, 1);
    QTest::newRow("scale 2: right, down: the block's last pixel")
        << 2 << QList<int> {Qt::Key_Right, Qt::Key_Down} << none << QPoint(1, 1);
    QTest::newRow("scale 2: right, right: the next block")
        << 2 << QList<int> {Qt::Key_Right, Qt::Key_Right} << none << QPoint(2, 0);
    QTest::newRow("scale 2: left: the block before, its last column")
        << 2 << QList<int> {Qt::Key_Left} << none << QPoint(-1, 0);
    QTest::newRow("scale 2: shift+up") << 2 << QList<int> {Qt::Key_Up} << shift << QPoint(0, -10);
}

void TestFrmCapture::keysMoveByDevicePixels()
{
    QFETCH(int, scale);
    QFETCH(QList<int>, keys);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QPoint, moved);
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makeCoordinatePicture(scale)));
    QSignalSpy spy(&overlay, &frmCapture::picked);
    runOverlay(overlay, [&](frmCapture *o) {
        // The overlay covers the screen, not the picture's own size.
        QCOMPARE(o->geometry(), QRect(0, 0, 300, 260));
        // Even logical positions are whole device pixels at every scale tested; the pointer
        // stands for the top-left device pixel of its block.
        const QPoint start(100, 100);
        QTest::mouseMove(o, QPoint(150, 150));
        QTest::mouseMove(o, start);
        const QPoint device = (QPointF(start) * o->devicePixelRatio()).toPoint() * scale;
        QCOMPARE(o->labHEX().text, coordinateHex(device));
        for (int key : keys)
            QTest::keyClick(o, Qt::Key(key), modifiers);
        // The readout follows, exactly as for a move of the mouse, and nothing is picked.
        QCOMPARE(o->labHEX().text, coordinateHex(device + moved));
        QVERIFY(o->isVisible());
    });
    QCOMPARE(spy.count(), 0);
}

void TestFrmCapture::keysPick_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("enter") << int(Qt::Key_Enter);
    QTest::newRow("space") << int(Qt::Key_Space);
}

void TestFrmCapture::keysPick()
{
    QFETCH(int, key);
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makeCoordinatePicture()));
    QSignalSpy spy(&overlay, &frmCapture::picked);
    QPoint device;
    const int result = runOverlay(overlay, [&](frmCapture *o) {
        QTest::mouseMove(o, QPoint(150, 150));
        QTest::mouseMove(o, QPoint(120, 90));
        device = (QPointF(120, 90) * o->devicePixelRatio()).toPoint() + QPoint(1, 1);
        QTest::keyClick(o, Qt::Key_Right);
        QTest::keyClick(o, Qt::Key_Down);
        QTest::keyClick(o, Qt::Key(key));
    });
    QCOMPARE(result, 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<ColorValue>(), 77 << 16 | device.y() << 8 | device.x());
    QVERIFY(!overlay.isVisible());
}

void TestFrmCapture::finerPictureClick_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QPoint>("clickedBlock");
    QTest::addColumn<QPoint>("taken");
    // In screen pixels from the pointer's, and in device pixels of the picture from the
    // top-left one of the pointer's block.
    QTest::newRow("a click: the block's top-left pixel")
        << QList<int>() << QPoint(0, 0) << QPoint(0, 0);
    // What the readout shows: the pixel the keys chose in the block still under the pointer.
    QTest::newRow("keys within the block, a click on it")
        << QList<int> {Qt::Key_Right, Qt::Key_Down} << QPoint(0, 0) << QPoint(1, 1);
    QTest::newRow("a key within the block, a click on the next")
        << QList<int> {Qt::Key_Down} << QPoint(1, 0) << QPoint(2, 0);
}

void TestFrmCapture::finerPictureClick()
{
    QFETCH(QList<int>, keys);
    QFETCH(QPoint, clickedBlock);
    QFETCH(QPoint, taken);
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makeCoordinatePicture(2)));
    QSignalSpy spy(&overlay, &frmCapture::picked);
    QPoint device;
    const int result = runOverlay(overlay, [&](frmCapture *o) {
        const qreal ratio = o->devicePixelRatio();
        const QPoint start(120, 90);
        QTest::mouseMove(o, QPoint(150, 150));
        QTest::mouseMove(o, start);
        for (int key : keys)
            QTest::keyClick(o, Qt::Key(key));
        const QPoint screen = (QPointF(start) * ratio).toPoint();
        device = screen * 2 + taken;
        const QPointF at = QPointF(screen + clickedBlock) / ratio;
        QTest::mousePress(o, Qt::LeftButton, {}, at.toPoint());
    });
    QCOMPARE(result, 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<ColorValue>(),
             77 << 16 | (device.y() & 0xFF) << 8 | (device.x() & 0xFF));
}

void TestFrmCapture::pipetteHoldsTheFocus()
{
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makeCoordinatePicture()));
    runOverlay(overlay, [&](frmCapture *o) {
        QVERIFY(QTest::qWaitForWindowActive(o));
        // The overlay holds the focus, and to a screen reader it is its pipette's.
        QTRY_VERIFY(o->hasFocus());
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(o);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral(u"画面上の色を取得"));
        QVERIFY(!window->state().focused);
        QCOMPARE(window->childCount(), 1);
        QAccessibleInterface *pipette = window->focusChild();
        QVERIFY(pipette && pipette == window->child(0));
        QCOMPARE(window->indexOfChild(pipette), 0);
        QCOMPARE(pipette->parent(), window);
        QCOMPARE(pipette->role(), QAccessible::Canvas);
        QVERIFY(pipette->state().focused);
        QVERIFY(pipette->text(QAccessible::Name).isEmpty());
        QVERIFY(pipette->valueInterface());
        QCOMPARE(pipette->valueInterface()->currentValue().toInt(), -1);
        // Named by the readout once it rests; its place is the pixel the readout is of, in
        // the screen's logical pixels.
        QTest::mouseMove(o, QPoint(40, 50));
        const QPoint device = (QPointF(40, 50) * o->devicePixelRatio()).toPoint();
        QTRY_COMPARE(pipette->text(QAccessible::Name),
                     RgbText(device.x(), device.y(), 77) + u' ' + coordinateHex(device));
        QCOMPARE(pipette->valueInterface()->currentValue().toInt(),
                 MakeColor(device.x(), device.y(), 77));
        QVERIFY(pipette->rect().contains(o->mapToGlobal(QPoint(40, 50))));
        QCOMPARE(
            window->childAt(o->mapToGlobal(QPoint(40, 50)).x(), o->mapToGlobal(QPoint(40, 50)).y()),
            pipette);
    });
}

void TestFrmCapture::readoutSpokenAtAListenersPace()
{
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect),
                        FrozenScreen::fromImage(makeCoordinatePicture()));
    runOverlay(overlay, [&](frmCapture *o) {
        const auto shown = [o] {
            return o->labRGB().text + u' ' + o->labHEX().text;
        };
        QTest::mouseMove(o, QPoint(100, 100));
        QTRY_COMPARE(o->spokenReadout(), shown());

        // A burst of keys is said once, where it ended, not key by key.
        const QString before = o->spokenReadout();
        QStringList heard;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(o, Qt::Key_Right);
            heard.append(o->spokenReadout());
        }
        QCOMPARE(heard, QStringList(5, before));
        QTRY_COMPARE(o->spokenReadout(), shown());

        // A sweep that never rests is still heard from time to time, not at every move.
        QElapsedTimer sweep;
        sweep.start();
        int moves = 0;
        QStringList said {o->spokenReadout()};
        while (sweep.elapsed() < 2500) {
            QTest::mouseMove(o, QPoint(20 + moves % 200, 60));
            ++moves;
            QTest::qWait(20);
            if (o->spokenReadout() != said.last())
                said.append(o->spokenReadout());
        }
        // About every second and a half; a stalled machine may let it rest now and then.
        QVERIFY(moves > 40);
        QVERIFY2(said.size() >= 2 && said.size() < moves / 5, qPrintable(said.join(u'|')));
        // And once it rests, its last colour.
        QTRY_COMPARE(o->spokenReadout(), shown());
    });
}

namespace {

// One output's picture at its own scale: every device pixel names the output (blue) and its
// own place on it (red x, green y, low bytes).
FrozenScreen::Output outputPicture(int id, const QRect &screen, qreal scale)
{
    QImage image((QSizeF(screen.size()) * scale).toSize(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, id));
    }
    return {image, screen};
}

} // namespace

void TestFrmCapture::outputsOfMixedScales_data()
{
    // Two outputs side by side: the first at scale 1, 150 x 260 screen pixels; the second,
    // 150 x 130 of them, at scale 2 or 1.5. The pointer at a screen pixel, then the keys; the
    // device pixel expected: the output (1 or 2) and the place on it.
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("output");
    QTest::addColumn<QPoint>("device");
    const QList<int> none;
    const int right = Qt::Key_Right, left = Qt::Key_Left, down = Qt::Key_Down;
    QTest::newRow("first output, one to one")
        << 2.0 << QPoint(100, 100) << none << 1 << QPoint(100, 100);
    QTest::newRow("first output, a key")
        << 2.0 << QPoint(100, 100) << QList<int> {left} << 1 << QPoint(99, 100);
    QTest::newRow("second output, the block's top-left")
        << 2.0 << QPoint(200, 100) << none << 2 << QPoint(100, 200);
    QTest::newRow("second output, keys within the block")
        << 2.0 << QPoint(200, 100) << QList<int> {right, down} << 2 << QPoint(101, 201);
    QTest::newRow("right across the seam")
        << 2.0 << QPoint(149, 50) << QList<int> {right} << 2 << QPoint(0, 100);
    QTest::newRow("left across the seam, the last column")
        << 2.0 << QPoint(150, 50) << QList<int> {left} << 1 << QPoint(149, 50);
    QTest::newRow("there and back")
        << 2.0 << QPoint(149, 50) << QList<int> {right, left} << 1 << QPoint(149, 50);
    QTest::newRow("right where the second output does not reach: stays")
        << 2.0 << QPoint(149, 200) << QList<int> {right} << 1 << QPoint(149, 200);
    QTest::newRow("down at the foot of the second output: stays")
        << 2.0 << QPoint(200, 129) << QList<int> {down, down} << 2 << QPoint(100, 259);
    QTest::newRow("scale 1.5, the block's first pixel")
        << 1.5 << QPoint(200, 100) << none << 2 << QPoint(75, 150);
    QTest::newRow("scale 1.5, right across the seam")
        << 1.5 << QPoint(149, 50) << QList<int> {right} << 2 << QPoint(0, 75);
    QTest::newRow("scale 1.5, left across the seam")
        << 1.5 << QPoint(150, 50) << QList<int> {left} << 1 << QPoint(149, 50);
}

void TestFrmCapture::outputsOfMixedScales()
{
    QFETCH(qreal, scale);
    QFETCH(QPoint, start);
    QFETCH(QList<int>, keys);
    QFETCH(int, output);
    QFETCH(QPoint, device);
    if (QGuiApplication::primaryScreen()->devicePixelRatio() != 1.0)
        QSKIP("outputs of their own scales are an XWayland root's, whose pixels are Qt's");
    PickOverlay overlay(
        placesFor(ToolPictureRect, SBarRect),
        FrozenScreen::fromOutputs({outputPicture(1, QRect(0, 0, 150, 260), 1.0),
                                   outputPicture(2, QRect(150, 0, 150, 130), scale)}));
    QSignalSpy spy(&overlay, &frmCapture::picked);
    const QString hex = QStringLiteral("#%1%2%3")
                            .arg(device.x() & 0xFF, 2, 16, QLatin1Char('0'))
                            .arg(device.y() & 0xFF, 2, 16, QLatin1Char('0'))
                            .arg(output, 2, 16, QLatin1Char('0'))
                            .toUpper();
    const int result = runOverlay(overlay, [&](frmCapture *o) {
        // One overlay over both outputs.
        QCOMPARE(o->geometry(), QRect(0, 0, 300, 260));
        QTest::mouseMove(o, start + QPoint(start.x() > 0 ? -1 : 1, 0));
        QTest::mouseMove(o, start);
        for (int key : keys)
            QTest::keyClick(o, Qt::Key(key));
        QCOMPARE(o->labHEX().text, hex);
        // What the keys chose is what the pick takes.
        QTest::keyClick(o, Qt::Key_Return);
    });
    QCOMPARE(result, 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<ColorValue>(),
             output << 16 | (device.y() & 0xFF) << 8 | (device.x() & 0xFF));
}

void TestFrmCapture::magnifierShowsPixelsAround_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("the screen's resolution") << 1;
    QTest::newRow("twice the screen's") << 2;
}

void TestFrmCapture::magnifierShowsPixelsAround()
{
    QFETCH(int, scale);
    const ReadoutPlaces places = placesFor(ToolPictureRect, SBarRect);
    PickOverlay overlay(places, FrozenScreen::fromImage(makeCoordinatePicture(scale)));
    runOverlay(overlay, [&](frmCapture *o) {
        QTest::mouseMove(o, QPoint(20, 20));
        // Right of and below this pointer lies the status bar: the magnifier goes elsewhere.
        const QPoint logical(40, 170);
        QTest::mouseMove(o, logical);
        const qreal ratio = o->devicePixelRatio();
        const QPoint screen = (QPointF(logical) * ratio).toPoint();
        // The picture's device pixels, at a finer picture the top-left one of the block.
        const QPoint device = screen * scale;
        const QRect place = o->magnifierPlace();
        QVERIFY(!place.isNull());
        const QImage shown = shownPicture(o);
        const Magnifier magnifier(ratio);
        QCOMPARE(place.size(), magnifier.deviceSize());
        // Each block one device pixel of the picture: the neighbours of the pointer's.
        for (int row = 0; row < Magnifier::Span; row += 3) {
            for (int column = 0; column < Magnifier::Span; column += 4) {
                const QPoint at = magnifier.blockRect(column, row).center() + place.topLeft();
                const QPoint source
                    = device + QPoint(column, row) - QPoint(Magnifier::Centre, Magnifier::Centre);
                QCOMPARE(shown.pixel(at), qRgb(source.x(), source.y(), 77));
            }
        }
        // Around it the overlay shows the picture, one device pixel of each block.
        for (const QPoint &near : {screen - QPoint(3, 3), screen + QPoint(2, 5)})
            QCOMPARE(shown.pixel(near), qRgb(near.x() * scale, near.y() * scale, 77));
        // Never over the pointer's own pixel, the swatch or the readout.
        QVERIFY(!place.contains(screen));
        for (const QRect &part : {o->PicCapture().place, o->labRGB().place, o->labHEX().place})
            QVERIFY(!place.intersects(part));
    });
}

void TestFrmCapture::pictureSharedAndReleased()
{
    // The injected picture is shown, not a copy of it: while the overlay is open it shares the
    // caller's one frame, and once it has closed it holds nothing of it.
    const QImage picture = makePicture();
    PickOverlay overlay(placesFor(ToolPictureRect, SBarRect), FrozenScreen::fromImage(picture));
    runOverlay(overlay, [&](frmCapture *) { QVERIFY(!picture.isDetached()); });
    QVERIFY(picture.isDetached());
}

void TestFrmCapture::readoutIsWhatTheWindowShows_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::newRow("white") << QColor(Qt::white);
    QTest::newRow("grey") << QColor(0xB8, 0xB8, 0xB8);
    QTest::newRow("black") << QColor(Qt::black);
}

void TestFrmCapture::readoutIsWhatTheWindowShows()
{
    // The main window showing the colour in its swatch and its status bar, frozen under the
    // overlay: over a pixel of that colour the readout is that swatch and those status texts,
    // whole and pixel for pixel.
    QFETCH(QColor, colour);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    frmMain window(dir.path());
    window.mnu_edit_autocopy()->setChecked(false);
    window.applyColour(MakeColor(colour.red(), colour.green(), colour.blue()),
                       frmMain::BarOrder::RedGreenBlue);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PanelStatusBar *sbar = window.SBar();
    QCOMPARE(sbar->size(), SBarRect.size());
    QImage picture = makePicture(colour);
    QCOMPARE(window.ToolPicture()->size(), ToolPictureRect.size());
    {
        QPainter painter(&picture);
        painter.drawPixmap(SBarRect.topLeft(), sbar->grab());
        painter.drawPixmap(ToolPictureRect.topLeft(), window.ToolPicture()->grab());
    }
    window.hide();

    // The places the window hands over: its real status bar's text places where it was, as
    // far as the bar reaches (the second panel runs past the window's edge).
    const ReadoutPlaces places {
        ToolPictureRect, (sbar->textRect(1) & sbar->rect()).translated(SBarRect.topLeft()),
        (sbar->textRect(2) & sbar->rect()).translated(SBarRect.topLeft()), sbar->panel(1)->font()};
    PickOverlay overlay(places, FrozenScreen::fromImage(picture));
    runOverlay(overlay, [&](frmCapture *o) {
        QTest::mouseMove(o, QPoint(150, 150));
        QTest::mouseMove(o, centre(ColourBlock));
        QCOMPARE(o->labRGB().text, sbar->panelText(1));
        QCOMPARE(o->labHEX().text, sbar->panelText(2));
        const QImage shown = shownPicture(o);
        // Inside each place (its edges may fall inside a device pixel at a fractional scale).
        for (const QRect &part : {o->PicCapture().place, o->labRGB().place, o->labHEX().place}) {
            const QRect inner = part.adjusted(1, 1, -1, -1);
            for (int y = inner.top(); y <= inner.bottom(); ++y) {
                for (int x = inner.left(); x <= inner.right(); ++x) {
                    if (shown.pixel(x, y) != picture.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("device pixel %1,%2 differs from the "
                                                        "window's")
                                             .arg(x)
                                             .arg(y)));
                }
            }
        }
    });
}

QTEST_MAIN(TestFrmCapture)
#include "tst_frmcapture.moc"

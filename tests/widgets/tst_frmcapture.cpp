// Mouse events enter through the overlay's window, so Qt routes them to whatever lies
// under the point, as it does for a person's pointer.
#define QTEST_QPA_MOUSE_HANDLING

#include "capture/frmcapture.h"
#include "capture/magnifier.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/panelstatusbar.h"
#include "platform/fonts.h"

#include <QApplication>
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
const QRgb Grey = qRgb(128, 128, 128);

// A frozen picture smaller than the screen, so that the far corner has no pixel of it.
// It is built at the screen's device resolution, as a grab would be.
QImage makePicture()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QSize logical(300, 260);
    QImage image((QSizeF(logical) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Grey);
    QPainter painter(&image);
    painter.fillRect(BlackBlock, Qt::black);
    painter.fillRect(VioletBlock, QColor(10, 0, 255));
    // Under the swatch and the labels, so a readout there shows what lies beneath them.
    painter.fillRect(ToolPictureRect, QColor(1, 2, 3));
    painter.fillRect(SBarRect, QColor(200, 100, 50));
    return image;
}

// What the main window hands the overlay for a status bar at sbar: its two text places (at
// +6/+3 and +169/+3, as wide as the panels' insides less their indent), in the panels' font.
ReadoutPlaces placesFor(const QRect &toolPicture, const QRect &sbar)
{
    return {toolPicture, QRect(sbar.topLeft() + QPoint(6, 3), QSize(155, 16)),
            QRect(sbar.topLeft() + QPoint(169, 3), QSize(91, 16)), Fonts::pGothic(11.25)};
}

// Every device pixel names its own place (red x, green y, blue 77), for following the pointer
// pixel by pixel.
QImage makeCoordinatePicture()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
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
        .arg(device.x(), 2, 16, QLatin1Char('0'))
        .arg(device.y(), 2, 16, QLatin1Char('0'))
        .arg(77, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Runs the overlay modally; whileOpen acts on it from inside its event loop. Whatever
// whileOpen leaves open is closed, so a failing test cannot hang.
int runOverlay(frmCapture &overlay, const std::function<void(frmCapture *)> &whileOpen)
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
    const int result = overlay.exec();
    if (!ran)
        QTest::qFail("the overlay was not the modal window, or never showed", __FILE__, __LINE__);
    return result;
}

QColor swatchColour(const frmCapture *overlay)
{
    return overlay->PicCapture()->palette().color(QPalette::Window);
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
    void readoutHidesStatusText();
    void moveRepaintsOnlyReadout();
    void paintsPictureOneToOne();
    void leftPressPicks_data();
    void leftPressPicks();
    void otherButtonsCloseWithoutPick_data();
    void otherButtonsCloseWithoutPick();
    void escapeClosesWithoutPick();
    void keysMoveByDevicePixels_data();
    void keysMoveByDevicePixels();
    void keysPick_data();
    void keysPick();
    void magnifierShowsPixelsAround();
    void pictureSharedAndReleased();
};

void TestFrmCapture::beforeFirstMove()
{
    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), makePicture());
    QColor face;
    runOverlay(overlay, [&](frmCapture *o) {
        // The overlay covers what the frozen screen covers, and the window manager has no say.
        QCOMPARE(o->geometry(), QRect(0, 0, 300, 260));
        QVERIFY(o->windowFlags().testFlag(Qt::BypassWindowManagerHint));
        QVERIFY(o->labRGB()->text().isEmpty());
        QVERIFY(o->labHEX()->text().isEmpty());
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
    frmCapture overlay(placesFor(toolPicture, sbar), makePicture());
    runOverlay(overlay, [&](frmCapture *o) {
        QCOMPARE(o->PicCapture()->geometry(), toolPicture);
        QCOMPARE(o->PicCapture()->mapToGlobal(QPoint(0, 0)), toolPicture.topLeft());
        QCOMPARE(o->labRGB()->geometry(), QRect(sbar.topLeft() + QPoint(6, 3), QSize(137, 16)));
        QCOMPARE(o->labHEX()->geometry(), QRect(sbar.topLeft() + QPoint(169, 3), QSize(81, 16)));
        QCOMPARE(o->labRGB()->font().pointSizeF(), 11.25);
        QCOMPARE(o->labHEX()->font().pointSizeF(), 11.25);
        const QList<QWidget *> labels = {o->labRGB(), o->labHEX()};
        for (const QWidget *label : labels) {
            QVERIFY(label->autoFillBackground());
            QCOMPARE(label->palette().color(QPalette::Window),
                     label->palette().color(QPalette::Button));
            QCOMPARE(label->palette().color(QPalette::WindowText),
                     label->palette().color(QPalette::ButtonText));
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
    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), makePicture());
    QSignalSpy spy(&overlay, &frmCapture::picked);
    runOverlay(overlay, [&](frmCapture *o) {
        // Somewhere else first, so that the move under test has something to change.
        QTest::mouseMove(o, QPoint(150, 150));
        QTest::mouseMove(o, position);
        QCOMPARE(swatchColour(o), colour);
        QCOMPARE(o->labRGB()->text(), rgb);
        QCOMPARE(o->labHEX()->text(), hex);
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
        int readoutPaints = 0;
        QWidget *overlay = nullptr;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                if (watched == overlay)
                    painted += static_cast<QPaintEvent *>(event)->region();
                else
                    ++readoutPaints;
            }
            return false;
        }
    };

    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), makePicture());
    PaintRecorder recorder;
    recorder.overlay = &overlay;
    // The controls are watched from before the overlay shows, so that its first paint is seen.
    // The overlay itself only once open: the frozen picture paints it through a filter of its
    // own that takes the event, and a filter installed later sees the event first.
    const QList<QWidget *> controls
        = {overlay.PicCapture(), overlay.labRGB(), overlay.labHEX(), overlay.magnifier()};
    for (QWidget *w : controls)
        w->installEventFilter(&recorder);
    runOverlay(overlay, [&](frmCapture *o) {
        // The paints of the showing: the first reaches the controls after the overlay's own, in
        // one pass; what it queued (a second pass) is delivered before the overlay is watched.
        QTRY_VERIFY(recorder.readoutPaints > 0);
        QCoreApplication::sendPostedEvents();
        o->installEventFilter(&recorder);
        recorder.readoutPaints = 0;
        // The magnifier's old and new places may be repainted, nothing else of the overlay.
        QTest::mouseMove(o, centre(BlackBlock));
        QRegion readout = o->magnifier()->geometry();
        QTest::mouseMove(o, centre(VioletBlock));
        readout += o->magnifier()->geometry();
        QTRY_VERIFY(recorder.readoutPaints >= 4);
        // Nothing to wait for: a stray paint of the whole overlay would come in this time.
        QTest::qWait(20);
        readout += QRegion(o->PicCapture()->geometry()) + o->labRGB()->geometry()
            + o->labHEX()->geometry();
        QVERIFY2(recorder.painted.subtracted(readout).isEmpty(),
                 "the overlay repainted outside the readout");
    });
}

void TestFrmCapture::paintsPictureOneToOne()
{
    const QImage picture = makePicture();
    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), picture);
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
    // What the readout showed there: black, never -1.
    QTest::newRow("outside the picture") << QPoint(400, 400) << 0;
}

void TestFrmCapture::leftPressPicks()
{
    QFETCH(QPoint, position);
    QFETCH(int, colour);
    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), makePicture());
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

void TestFrmCapture::otherButtonsCloseWithoutPick_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestFrmCapture::otherButtonsCloseWithoutPick()
{
    QFETCH(Qt::MouseButton, button);
    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), makePicture());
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
    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), makePicture());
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
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QPoint>("moved");
    QTest::newRow("left") << QList<int> {Qt::Key_Left} << Qt::KeyboardModifiers() << QPoint(-1, 0);
    QTest::newRow("right") << QList<int> {Qt::Key_Right} << Qt::KeyboardModifiers() << QPoint(1, 0);
    QTest::newRow("up") << QList<int> {Qt::Key_Up} << Qt::KeyboardModifiers() << QPoint(0, -1);
    QTest::newRow("down") << QList<int> {Qt::Key_Down} << Qt::KeyboardModifiers() << QPoint(0, 1);
    QTest::newRow("shift+left") << QList<int> {Qt::Key_Left}
                                << Qt::KeyboardModifiers(Qt::ShiftModifier) << QPoint(-10, 0);
    QTest::newRow("shift+down") << QList<int> {Qt::Key_Down}
                                << Qt::KeyboardModifiers(Qt::ShiftModifier) << QPoint(0, 10);
    QTest::newRow("right, right, up") << QList<int> {Qt::Key_Right, Qt::Key_Right, Qt::Key_Up}
                                      << Qt::KeyboardModifiers() << QPoint(2, -1);
}

void TestFrmCapture::keysMoveByDevicePixels()
{
    QFETCH(QList<int>, keys);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QPoint, moved);
    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), makeCoordinatePicture());
    QSignalSpy spy(&overlay, &frmCapture::picked);
    runOverlay(overlay, [&](frmCapture *o) {
        // Even logical positions are whole device pixels at every scale tested.
        const QPoint start(100, 100);
        QTest::mouseMove(o, QPoint(150, 150));
        QTest::mouseMove(o, start);
        const QPoint device = (QPointF(start) * o->devicePixelRatio()).toPoint();
        QCOMPARE(o->labHEX()->text(), coordinateHex(device));
        for (int key : keys)
            QTest::keyClick(o, Qt::Key(key), modifiers);
        // The readout follows, exactly as for a move of the mouse, and nothing is picked.
        QCOMPARE(o->labHEX()->text(), coordinateHex(device + moved));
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
    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), makeCoordinatePicture());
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

void TestFrmCapture::magnifierShowsPixelsAround()
{
    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), makeCoordinatePicture());
    runOverlay(overlay, [&](frmCapture *o) {
        QVERIFY(o->magnifier()->isHidden());
        QTest::mouseMove(o, QPoint(20, 20));
        QTest::mouseMove(o, QPoint(150, 120));
        const QPoint device = (QPointF(150, 120) * o->devicePixelRatio()).toPoint();
        QVERIFY(o->magnifier()->isVisible());
        const qreal ratio = o->devicePixelRatio();
        const QImage shown = o->magnifier()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect place = Magnifier::placement(device, QRect(QPoint(0, 0), QSize(10000, 10000)));
        const QPoint origin = place.topLeft() - (QPointF(o->magnifier()->pos()) * ratio).toPoint();
        // Each block one device pixel of the picture: the neighbours of the pointer's.
        for (int row = 0; row < Magnifier::Span; row += 3) {
            for (int column = 0; column < Magnifier::Span; column += 4) {
                const QPoint at = Magnifier::blockRect(column, row).center() + origin;
                const QPoint source
                    = device + QPoint(column, row) - QPoint(Magnifier::Centre, Magnifier::Centre);
                QCOMPARE(shown.pixel(at), qRgb(source.x(), source.y(), 77));
            }
        }
        // Never over the pointer's own pixel.
        QVERIFY(!QRectF(QPointF(o->magnifier()->geometry().topLeft()) * ratio,
                        QSizeF(o->magnifier()->size()) * ratio)
                     .contains(QPointF(device)));
    });
}

void TestFrmCapture::pictureSharedAndReleased()
{
    // The injected picture is shown, not a copy of it: while the overlay is open it shares the
    // caller's one frame, and once it has closed it holds nothing of it.
    const QImage picture = makePicture();
    frmCapture overlay(placesFor(ToolPictureRect, SBarRect), picture);
    runOverlay(overlay, [&](frmCapture *) { QVERIFY(!picture.isDetached()); });
    QVERIFY(picture.isDetached());
}

void TestFrmCapture::readoutHidesStatusText()
{
    // The main window with the widest texts in its status bar, frozen under the overlay.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    frmMain window(dir.path());
    window.mnu_edit_autocopy()->setChecked(false);
    window.applyColour(ColorWhite, frmMain::BarOrder::RedGreenBlue);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PanelStatusBar *sbar = window.SBar();
    QCOMPARE(sbar->size(), SBarRect.size());
    QImage picture = makePicture();
    QPainter(&picture).drawPixmap(SBarRect.topLeft(), sbar->grab());
    const QRgb background = sbar->palette().color(QPalette::Window).rgb();
    window.hide();

    // Device pixels of a logical rectangle, a pixel less all round for shrink, more for grow,
    // so that edges blended at a fractional scale count to neither side.
    const qreal ratio = picture.devicePixelRatio();
    const auto device = [ratio](const QRect &r, int grow) {
        return QRect(
                   QPoint(qFloor(r.left() * ratio), qFloor(r.top() * ratio)),
                   QPoint(qCeil((r.right() + 1) * ratio) - 1, qCeil((r.bottom() + 1) * ratio) - 1))
            .adjusted(-grow, -grow, grow, grow);
    };
    QList<QRect> panelText;
    for (int panel = 1; panel <= PanelStatusBar::PanelCount; ++panel) {
        const QLabel *label = sbar->panel(panel);
        const QRect text = label->contentsRect().translated(label->pos()) & sbar->rect();
        panelText << device(text.translated(SBarRect.topLeft()), -1);
    }
    // The frozen text of the first panel reaches this far, in device pixels.
    int textRight = -1;
    const QRect firstPanel = panelText[0];
    for (int y = firstPanel.top(); y <= firstPanel.bottom(); ++y) {
        for (int x = firstPanel.left(); x <= firstPanel.right(); ++x) {
            if (picture.pixel(x, y) != background)
                textRight = std::max(textRight, x);
        }
    }
    QVERIFY(textRight > 0);

    // The places the window hands over: its real status bar's text places, where it was.
    const ReadoutPlaces places {ToolPictureRect, sbar->textRect(1).translated(SBarRect.topLeft()),
                                sbar->textRect(2).translated(SBarRect.topLeft()),
                                sbar->panel(1)->font()};
    frmCapture overlay(places, picture);
    runOverlay(overlay, [&](frmCapture *o) {
        QTest::mouseMove(o, centre(BlackBlock));
        QCOMPARE(o->labRGB()->text(), QStringLiteral(u"R：0 G：0 B：0"));
        QCOMPARE(o->labHEX()->text(), QStringLiteral("#000000"));
        // labRGB keeps its size; where the frozen text reaches further, its cover goes on to
        // the end of the text's place, and no further.
        QRect rgb = o->labRGB()->geometry();
        QCOMPARE(rgb.size(), QSize(137, 16));
        QRegion labels = QRegion(device(rgb, 1)) + device(o->labHEX()->geometry(), 1);
        for (const QWidget *cover : o->findChildren<QWidget *>()) {
            if (cover->objectName().endsWith(QLatin1String("Cover"))) {
                QCOMPARE(cover->geometry().top(), rgb.top());
                labels += device(cover->geometry(), 1);
                if (cover->objectName() == QLatin1String("labRGBCover"))
                    rgb = rgb.united(cover->geometry());
            }
        }
        const int reach = device(rgb, 0).right();
        QVERIFY2(reach >= textRight,
                 qPrintable(QStringLiteral("the readout ends at %1, the text at %2")
                                .arg(reach)
                                .arg(textRight)));
        QVERIFY(reach <= device(places.rgbText, 0).right());

        const QImage shown = o->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const QRect &text : panelText) {
            for (const QRect &beside : QRegion(text).subtracted(labels)) {
                for (int y = beside.top(); y <= beside.bottom(); ++y) {
                    for (int x = beside.left(); x <= beside.right(); ++x) {
                        if (shown.pixel(x, y) != background)
                            QFAIL(qPrintable(
                                QStringLiteral("the frozen text shows at device pixel %1,%2")
                                    .arg(x)
                                    .arg(y)));
                    }
                }
            }
        }
    });
}

QTEST_MAIN(TestFrmCapture)
#include "tst_frmcapture.moc"

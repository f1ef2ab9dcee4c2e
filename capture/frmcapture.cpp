#include "capture/frmcapture.h"

#include "platform/fonts.h"
#include "platform/qtcolor.h"
#include "platform/screenpixmap.h"
#include "platform/screensnapshot.h"
#include "platform/twips.h"
#include "platform/windowhints.h"
#include "resources/images.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <utility>

namespace {

// Offsets of the readout labels from the status bar's top-left corner, in pixels.
constexpr QPoint LabRgbOffset(6, 3);
constexpr QPoint LabHexOffset(169, 3);
// The labels' fixed sizes, in twips.
constexpr double LabRgbWidth = 2055;
constexpr double LabHexWidth = 1215;
constexpr double LabHeight = 240;
constexpr qreal LabFontPoints = 11.25;
// Like the main window's swatch.
constexpr int SwatchBorderWidth = 2;
// The pipette's tip, in the pointer picture's own (device) pixels. Qt places the hot spot of
// a picture scaled to a device pixel ratio wrongly, so the picture is left at its own size.
constexpr QPoint PipetteHotSpot(16, 16);

QCursor pipetteCursor()
{
    // One cursor for the whole run: Qt keeps an X cursor per picture it is given, so a
    // picture loaded afresh for each capture would leave X cursors behind.
    static const QCursor cursor(Images::pointer101(), PipetteHotSpot.x(), PipetteHotSpot.y());
    return cursor;
}

// With the picture on the X server the overlay has no buffer to paint its controls into, so
// each is a small window of its own, placed inside the overlay's window (see Form_Load). The
// server lets presses and moves through them to the overlay, and they never take the focus.
constexpr Qt::WindowFlags OwnWindowFlags = Qt::Window | Qt::FramelessWindowHint
    | Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;

// The overlay itself for a control drawn on it, none for a control in a window of its own.
QWidget *controlParent(QWidget *overlay, bool ownWindow)
{
    return ownWindow ? nullptr : overlay;
}

Qt::WindowFlags controlFlags(bool ownWindow)
{
    return ownWindow ? OwnWindowFlags : Qt::WindowFlags();
}

QLabel *makeReadoutLabel(QWidget *overlay, bool ownWindow, const QString &name, double widthTwips)
{
    auto *label = new QLabel(controlParent(overlay, ownWindow), controlFlags(ownWindow));
    label->setObjectName(name);
    label->setFont(Fonts::pGothic(LabFontPoints));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFixedSize(Twips::toPixelsX(widthTwips), Twips::toPixelsY(LabHeight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ButtonText));
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    // The overlay itself reads every move and press, wherever the pointer is.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void setFaceColor(QWidget *widget, const QColor &colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

} // namespace

frmCapture::frmCapture(const QRect &toolPictureRect, const QRect &sbarRect, const QImage &snapshot)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_toolPictureRect(toolPictureRect)
    , m_sbarRect(sbarRect)
    , m_injected(snapshot)
    , m_onServer(snapshot.isNull() && ScreenPixmap::available())
{
    setObjectName(QStringLiteral("frmCapture"));
    // The server draws the picture as the window's background: Qt paints nothing here and
    // so needs no full-screen buffer behind the window.
    if (m_onServer)
        setAttribute(Qt::WA_PaintOnScreen);
    // Every pixel is painted from the picture (or white around it), so Qt need not clear.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);

    m_picCapture = new QFrame(controlParent(this, m_onServer), controlFlags(m_onServer));
    m_picCapture->setObjectName(QStringLiteral("PicCapture"));
    m_picCapture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_picCapture->setLineWidth(SwatchBorderWidth);
    m_picCapture->setAutoFillBackground(true);
    m_picCapture->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFaceColor(m_picCapture, m_picCapture->palette().color(QPalette::Button));

    m_labRGB = makeReadoutLabel(this, m_onServer, QStringLiteral("labRGB"), LabRgbWidth);
    m_labHEX = makeReadoutLabel(this, m_onServer, QStringLiteral("labHEX"), LabHexWidth);
    if (m_onServer) {
        for (QWidget *control : readoutControls()) {
            control->setAttribute(Qt::WA_ShowWithoutActivating);
            control->setAttribute(Qt::WA_QuitOnClose, false);
        }
    }
}

frmCapture::~frmCapture()
{
    if (m_loop)
        m_loop->quit();
    // Controls in windows of their own go before the overlay's window, which holds theirs.
    if (m_onServer)
        qDeleteAll(readoutControls());
}

QList<QWidget *> frmCapture::readoutControls() const
{
    return {m_picCapture, m_labRGB, m_labHEX};
}

int frmCapture::exec()
{
    if (m_loop)
        return 0;
    m_result = 0;
    Form_Load();
    setWindowModality(Qt::ApplicationModal);
    showFullScreen();
    if (m_onServer) {
        for (QWidget *control : readoutControls())
            control->show();
    }
    activateWindow();

    QEventLoop loop;
    m_loop = &loop;
    QPointer<frmCapture> self(this);
    loop.exec(QEventLoop::DialogExec);
    if (!self)
        return 0;
    m_loop = nullptr;
    return m_result;
}

void frmCapture::Form_Load()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect();
    setGeometry(screenRect);

    if (!m_injected.isNull()) {
        m_snapshot = std::exchange(m_injected, QImage());
    } else if (m_onServer) {
        // The pixmap and the context that copies into it; then the copy, inside the server,
        // with the same yields as below (there is no screen surface to give back).
        m_frozen = std::make_unique<ScreenPixmap>();
        QCoreApplication::processEvents();
        m_frozen->copyScreen();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    } else {
        // The screen is frozen before the overlay is shown, the main window still on it.
        // The yields let waiting repaints (the closed menu, say) reach the screen first and
        // let the event loop catch up after the copy.
        ScreenSnapshot grab;
        QCoreApplication::processEvents();
        grab.copyScreen();
        QCoreApplication::processEvents();
        m_snapshot = grab.release();
        QCoreApplication::processEvents();
    }

    // Positions inside the overlay are screen positions less the screen's origin; a main
    // window partly off the screen puts the swatch and labels partly off the overlay too.
    const QPoint origin = screenRect.topLeft();
    m_picCapture->setGeometry(m_toolPictureRect.translated(-origin));
    m_labRGB->move(m_sbarRect.topLeft() - origin + LabRgbOffset);
    m_labHEX->move(m_sbarRect.topLeft() - origin + LabHexOffset);

    if (m_onServer) {
        // The picture becomes the background before the first map, so the server shows it
        // the moment the window appears; the controls' windows go inside the overlay's.
        m_frozen->showOn(winId());
        for (QWidget *control : readoutControls()) {
            control->winId();
            control->windowHandle()->setParent(windowHandle());
        }
    }

    WindowHints::setSkipTaskbar(this);
    setCursor(pipetteCursor());
}

void frmCapture::Form_Unload()
{
    // The picture goes with the overlay; nothing of it outlives this capture. On the server:
    // the window's background first, then the pixmap, then the copying context.
    if (m_frozen)
        m_frozen->release();
    m_frozen.reset();
    m_snapshot = QImage();
    m_injected = QImage();
    unsetCursor();
    if (m_loop)
        m_loop->quit();
}

QPaintEngine *frmCapture::paintEngine() const
{
    return m_onServer ? nullptr : QWidget::paintEngine();
}

void frmCapture::paintEvent(QPaintEvent *event)
{
    if (m_onServer)
        return; // the server draws the background picture
    QPainter painter(this);
    // The picture carries the screen's device pixel ratio, so drawn at the origin it covers
    // the screen pixel for pixel. Only the region asked for is painted.
    painter.drawImage(QPointF(0, 0), m_snapshot);
    const QRect pictureRect(QPoint(0, 0), m_snapshot.deviceIndependentSize().toSize());
    for (const QRect &rect : QRegion(event->rect()).subtracted(pictureRect))
        painter.fillRect(rect, Qt::white);
}

ColorValue frmCapture::pointColor(qreal x, qreal y) const
{
    // Pointer positions are logical; the picture is in device pixels. The small bias keeps a
    // device position that went through a fractional scale (n / 1.5 * 1.5) on its pixel.
    const qreal ratio = m_onServer ? devicePixelRatio() : m_snapshot.devicePixelRatio();
    const int px = int(std::floor(x * ratio + 1e-6));
    const int py = int(std::floor(y * ratio + 1e-6));
    if (m_onServer) {
        const qint64 rgb = m_frozen ? m_frozen->pixel(QPoint(px, py)) : -1;
        return rgb < 0 ? -1 : fromQRgb(QRgb(rgb));
    }
    if (!m_snapshot.valid(px, py))
        return -1;
    return fromQRgb(m_snapshot.pixel(px, py));
}

void frmCapture::ShowPointColor(qreal x, qreal y)
{
    const ColorParts parts = SplitColor(pointColor(x, y), SplitClamp::Negative);
    setFaceColor(m_picCapture, QColor(parts.red, parts.green, parts.blue));
    m_labRGB->setText(RgbText(parts));
    m_labHEX->setText(HexText(parts));
}

void frmCapture::mouseMoveEvent(QMouseEvent *event)
{
    ShowPointColor(event->position().x(), event->position().y());
}

void frmCapture::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const ColorValue colour = pointColor(event->position().x(), event->position().y());
        // Where the picture has no pixel the readout showed black; pick what was shown
        // rather than hand on -1, which would split into an impossible blue of -1.
        m_result = 1;
        Q_EMIT picked(colour < 0 ? ColorBlack : colour);
    }
    close();
}

void frmCapture::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmCapture::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

#include "capture/frmcapture.h"

#include "platform/devicepointer.h"
#include "platform/fonts.h"
#include "platform/frozenscreen.h"
#include "platform/inputgrab.h"
#include "platform/qtcolor.h"
#include "platform/twips.h"
#include "resources/images.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <cmath>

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

QLabel *makeReadoutLabel(QWidget *overlay, const QString &name, double widthTwips)
{
    auto *label = new QLabel(overlay);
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

// The rectangle in logical pixels of the overlay's screen that covers a rectangle of device
// pixels wholly, a fraction of a logical pixel more where the scale does not divide it.
QRect coveringLogicalRect(const QRect &device, qreal ratio)
{
    const int left = int(std::floor(device.left() / ratio));
    const int top = int(std::floor(device.top() / ratio));
    const int right = int(std::ceil((device.left() + device.width()) / ratio));
    const int bottom = int(std::ceil((device.top() + device.height()) / ratio));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

frmCapture::frmCapture(const QRect &toolPictureRect, const QRect &sbarRect,
                       std::unique_ptr<FrozenScreen> frozen)
    // Not left to the window manager: it would fit a full-screen window to one monitor,
    // and some centre what they manage. The pointer and the keyboard are grabbed instead.
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
    , m_toolPictureRect(toolPictureRect)
    , m_sbarRect(sbarRect)
    , m_frozen(std::move(frozen))
{
    setObjectName(QStringLiteral("frmCapture"));
    setMouseTracking(true);

    m_picCapture = new QFrame(this);
    m_picCapture->setObjectName(QStringLiteral("PicCapture"));
    m_picCapture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_picCapture->setLineWidth(SwatchBorderWidth);
    m_picCapture->setAutoFillBackground(true);
    m_picCapture->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFaceColor(m_picCapture, m_picCapture->palette().color(QPalette::Button));

    m_labRGB = makeReadoutLabel(this, QStringLiteral("labRGB"), LabRgbWidth);
    m_labHEX = makeReadoutLabel(this, QStringLiteral("labHEX"), LabHexWidth);
}

frmCapture::frmCapture(const QRect &toolPictureRect, const QRect &sbarRect, const QImage &picture)
    : frmCapture(toolPictureRect, sbarRect, FrozenScreen::fromImage(picture))
{
}

frmCapture::~frmCapture()
{
    if (m_loop)
        m_loop->quit();
    // The frozen screen may have given the controls windows of their own, no longer
    // children of the overlay; they go before the overlay's window, which holds theirs.
    for (QWidget *control : readoutControls())
        delete control;
}

QList<QWidget *> frmCapture::readoutControls() const
{
    return {m_picCapture, m_labRGB, m_labHEX};
}

QImage frmCapture::snapshot() const
{
    return m_frozen ? m_frozen->image() : QImage();
}

int frmCapture::exec()
{
    if (m_loop || !m_frozen)
        return 0;
    m_result = 0;
    Form_Load();
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
    // Presses anywhere on any monitor, and Escape, come here whatever lies beneath.
    InputGrab::grab(this);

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
    // One window over every monitor, at the picture's place on the virtual screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    setGeometry(coveringLogicalRect(m_frozen->deviceRect(), ratio));

    // Positions inside the overlay are screen positions less its origin; a main window
    // partly off the screen puts the swatch and labels partly off the overlay too.
    const QPoint origin = geometry().topLeft();
    m_picCapture->setGeometry(m_toolPictureRect.translated(-origin));
    m_labRGB->move(m_sbarRect.topLeft() - origin + LabRgbOffset);
    m_labHEX->move(m_sbarRect.topLeft() - origin + LabHexOffset);

    // The picture becomes the background before the first map, so it shows the moment the
    // window appears.
    m_frozen->showBehind(this, readoutControls());
    setCursor(pipetteCursor());
}

void frmCapture::Form_Unload()
{
    // The picture goes with the overlay; nothing of it outlives this capture.
    InputGrab::release(this);
    if (m_frozen)
        m_frozen->release();
    unsetCursor();
    if (m_loop)
        m_loop->quit();
}

QPoint frmCapture::devicePosition(const QMouseEvent *event) const
{
    return DevicePointer::position(event->globalPosition(), devicePixelRatio())
        - m_frozen->deviceRect().topLeft();
}

ColorValue frmCapture::pointColor(const QPoint &devicePosition) const
{
    const std::optional<QRgb> rgb = m_frozen->pixel(devicePosition);
    return rgb ? fromQRgb(*rgb) : -1;
}

void frmCapture::ShowPointColor(const QPoint &devicePosition)
{
    const ColorParts parts = SplitColor(pointColor(devicePosition), SplitClamp::Negative);
    setFaceColor(m_picCapture, QColor(parts.red, parts.green, parts.blue));
    m_labRGB->setText(RgbText(parts));
    m_labHEX->setText(HexText(parts));
}

void frmCapture::mouseMoveEvent(QMouseEvent *event)
{
    ShowPointColor(devicePosition(event));
}

void frmCapture::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const ColorValue colour = pointColor(devicePosition(event));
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

#include "capture/frmcapture.h"

#include "capture/magnifier.h"
#include "platform/devicepointer.h"
#include "platform/frozenscreen.h"
#include "platform/inputgrab.h"
#include "platform/qtcolor.h"
#include "platform/sunkenedge.h"
#include "platform/twips.h"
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
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// The labels' fixed sizes, in twips.
constexpr double LabRgbWidth = 2055;
constexpr double LabHexWidth = 1215;
constexpr double LabHeight = 240;
// Arrow keys with Shift move the pointer this many device pixels.
constexpr int ShiftStep = 10;
// The pipette's tip, in the pointer picture's own (device) pixels. Qt places the hot spot of
// a picture scaled to a device pixel ratio wrongly, so the picture is left at its own size.
constexpr QPoint PipetteHotSpot(16, 16);

QCursor pipetteCursor()
{
    // One cursor for the whole run: Qt keeps an X cursor per picture it is given, so a
    // picture loaded afresh for each capture would leave X cursors behind.
    static const QCursor cursor = Images::pipetteCursor(qGuiApp->devicePixelRatio());
    return cursor;
}

QLabel *makeReadoutLabel(QWidget *overlay, const QString &name, double widthTwips,
                         const QFont &font)
{
    auto *label = new QLabel(overlay);
    label->setObjectName(name);
    label->setFont(font);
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

// The swatch: a box of the palette's window colour in the main window's swatches' edge.
class SwatchFrame : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(contentsRect(), palette().color(QPalette::Window));
        SunkenEdge::draw(painter, rect(), palette());
    }
};

// The status text beneath a label starts where the label does, in the same font, and may
// reach past the label's end (in a font wider than the one the layout was made for): an
// opaque strip of the label's background continues it to the end of the text's place. Null
// where the label covers that place.
QWidget *makeReadoutCover(QWidget *overlay, const QLabel *label, const QRect &text)
{
    const int beyond = text.width() - label->width();
    if (beyond <= 0)
        return nullptr;
    auto *cover = new QWidget(overlay);
    cover->setObjectName(label->objectName() + QStringLiteral("Cover"));
    cover->setFixedSize(beyond, label->height());
    cover->setPalette(label->palette());
    cover->setAutoFillBackground(true);
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    return cover;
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

frmCapture::frmCapture(const ReadoutPlaces &places, std::unique_ptr<FrozenScreen> frozen)
    // Not left to the window manager: it would fit a full-screen window to one monitor,
    // and some centre what they manage. The pointer and the keyboard are grabbed instead.
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
    , m_places(places)
    , m_frozen(std::move(frozen))
{
    setObjectName(QStringLiteral("frmCapture"));
    setMouseTracking(true);

    m_picCapture = new SwatchFrame(this);
    m_picCapture->setObjectName(QStringLiteral("PicCapture"));
    m_picCapture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_picCapture->setLineWidth(SunkenEdge::Width);
    m_picCapture->setAutoFillBackground(true);
    m_picCapture->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFaceColor(m_picCapture, m_picCapture->palette().color(QPalette::Button));

    m_labRGB = makeReadoutLabel(this, QStringLiteral("labRGB"), LabRgbWidth, places.font);
    m_labHEX = makeReadoutLabel(this, QStringLiteral("labHEX"), LabHexWidth, places.font);
    m_labRGBCover = makeReadoutCover(this, m_labRGB, places.rgbText);
    m_labHEXCover = makeReadoutCover(this, m_labHEX, places.hexText);
    m_magnifier = new Magnifier(this);
}

frmCapture::frmCapture(const ReadoutPlaces &places, const QImage &picture)
    : frmCapture(places, FrozenScreen::fromImage(picture))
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
    QList<QWidget *> controls {m_picCapture, m_labRGB, m_labHEX, m_magnifier};
    for (QWidget *cover : {m_labRGBCover, m_labHEXCover}) {
        if (cover)
            controls.append(cover);
    }
    return controls;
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
    m_picCapture->setGeometry(m_places.swatch.translated(-origin));
    m_labRGB->move(m_places.rgbText.topLeft() - origin);
    m_labHEX->move(m_places.hexText.topLeft() - origin);
    if (m_labRGBCover)
        m_labRGBCover->move(m_labRGB->geometry().topRight() + QPoint(1, 0));
    if (m_labHEXCover)
        m_labHEXCover->move(m_labHEX->geometry().topRight() + QPoint(1, 0));

    // The monitors in the picture's device pixels, for keeping the magnifier on one.
    m_monitors.clear();
    for (const QScreen *monitor : QGuiApplication::screens()) {
        const QRect logical = monitor->geometry();
        const QSizeF size = QSizeF(logical.size()) * monitor->devicePixelRatio();
        m_monitors.append(QRect(logical.topLeft(), QSize(qCeil(size.width()), qCeil(size.height())))
                              .translated(-m_frozen->deviceRect().topLeft()));
    }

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

QRect frmCapture::monitorAt(const QPoint &devicePosition) const
{
    for (const QRect &monitor : m_monitors) {
        if (monitor.contains(devicePosition))
            return monitor;
    }
    return QRect(QPoint(0, 0), m_frozen->deviceRect().size());
}

void frmCapture::ShowPointColor(const QPoint &devicePosition)
{
    // One read for the readout and the magnifier: the pixels around the pointer.
    const QPoint corner = devicePosition - QPoint(Magnifier::Centre, Magnifier::Centre);
    const QImage around = m_frozen->pixels(QRect(corner, QSize(Magnifier::Span, Magnifier::Span)));
    const QRgb centre = around.pixel(Magnifier::Centre, Magnifier::Centre);
    const ColorValue sample = qAlpha(centre) ? fromQRgb(centre) : -1;
    const ColorParts parts = SplitColor(sample, SplitClamp::Negative);
    setFaceColor(m_picCapture, QColor(parts.red, parts.green, parts.blue));
    m_labRGB->setText(RgbText(parts));
    m_labHEX->setText(HexText(parts));
    m_magnifier->showAround(around, devicePosition, monitorAt(devicePosition));
    m_pointer = devicePosition;
}

void frmCapture::pick(const QPoint &devicePosition)
{
    const ColorValue colour = pointColor(devicePosition);
    // Where the picture has no pixel the readout showed black; pick what was shown rather
    // than hand on -1, which would split into an impossible blue of -1.
    m_result = 1;
    Q_EMIT picked(colour < 0 ? ColorBlack : colour);
}

QPoint frmCapture::pointerNow() const
{
    if (m_pointer)
        return *m_pointer;
    return DevicePointer::position(QCursor::pos(), devicePixelRatio())
        - m_frozen->deviceRect().topLeft();
}

void frmCapture::mouseMoveEvent(QMouseEvent *event)
{
    ShowPointColor(devicePosition(event));
}

void frmCapture::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pick(devicePosition(event));
    close();
}

void frmCapture::keyPressEvent(QKeyEvent *event)
{
    // Arrows step one device pixel, ten with Shift; the keys that confirm pick what a left
    // press would pick there.
    const int step = event->modifiers().testFlag(Qt::ShiftModifier) ? ShiftStep : 1;
    QPoint move;
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        pick(pointerNow());
        close();
        return;
    case Qt::Key_Left:
        move = QPoint(-step, 0);
        break;
    case Qt::Key_Right:
        move = QPoint(step, 0);
        break;
    case Qt::Key_Up:
        move = QPoint(0, -step);
        break;
    case Qt::Key_Down:
        move = QPoint(0, step);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    const QRect area(QPoint(0, 0), m_frozen->deviceRect().size());
    const QPoint to = pointerNow() + move;
    const QPoint bounded(std::clamp(to.x(), area.left(), area.right()),
                         std::clamp(to.y(), area.top(), area.bottom()));
    DevicePointer::moveTo(bounded + m_frozen->deviceRect().topLeft());
    ShowPointColor(bounded);
}

void frmCapture::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

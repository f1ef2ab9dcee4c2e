#include "capture/frmcapture.h"

#include "capture/sample.h"

#include "colour/qtcolor.h"
#include "platform/devicegeometry.h"
#include "platform/devicepointer.h"
#include "platform/frozenscreen.h"
#include "platform/inputgrab.h"
#include "platform/overlaysurface.h"
#include "resources/images.h"
#include "widgets/picturebox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Arrow keys with Shift move the pointer this many device pixels.
constexpr int ShiftStep = 10;
// Moves of the pointer made by the keys and not reported back yet, at most (a key held down).
constexpr qsizetype MaxPendingWarps = 32;
QCursor pipetteCursor()
{
    // One cursor for the whole run: Qt keeps an X cursor per picture it is given, so a
    // picture loaded afresh for each capture would leave X cursors behind.
    static const QCursor cursor = Images::pipetteCursor(qGuiApp->devicePixelRatio());
    return cursor;
}

} // namespace

frmCapture::frmCapture()
    // Not left to the window manager: it would fit a full-screen window to one monitor,
    // and some centre what they manage. The pointer and the keyboard are grabbed instead.
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("frmCapture"));
    setAccessibleName(QStringLiteral(u"画面上の色を取得"));
    setMouseTracking(true);
    setWindowModality(Qt::ApplicationModal);
    // Kept hidden between picks, so closing it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The pointer's picture is made for the window with it, not in the first pick.
    setCursor(pipetteCursor());
    // Its events' device positions, from the first move on.
    DevicePointer::follow();
}

frmCapture::frmCapture(const ReadoutPlaces &places, std::unique_ptr<FrozenScreen> frozen)
    : frmCapture()
{
    m_places = places;
    m_frozen = std::move(frozen);
}

frmCapture::~frmCapture()
{
    if (m_loop)
        m_loop->quit();
}

int frmCapture::exec(const ReadoutPlaces &places, std::unique_ptr<FrozenScreen> frozen)
{
    if (m_loop || !frozen)
        return 0;
    m_places = places;
    m_frozen = std::move(frozen);
    return exec();
}

int frmCapture::exec()
{
    if (m_loop || !m_frozen)
        return 0;
    m_result = 0;
    Form_Load();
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
    m_frozen.reset();
    return m_result;
}

void frmCapture::Form_Load()
{
    // One window over every monitor, at the picture's place on the virtual screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    m_ratio = screen ? screen->devicePixelRatio() : 1.0;
    m_scale = m_frozen->scale();
    const QRect device = m_frozen->deviceRect();
    const QRect onScreen = DeviceGeometry::covering(device, m_scale);
    m_screenOrigin = onScreen.topLeft();
    setGeometry(DeviceGeometry::covering(onScreen, m_ratio));

    // The monitors in the overlay's device pixels, for keeping the magnifier on one.
    m_monitors.clear();
    for (const QScreen *monitor : QGuiApplication::screens())
        m_monitors.append(DeviceGeometry::monitorRect(monitor).translated(-m_screenOrigin));

    // The parts as before the first move: the swatch in its default face colour, both labels
    // empty. A main window partly off the screen puts them partly off the overlay too.
    m_pointer.reset();
    m_warps.clear();
    m_magnifier = Magnifier(m_ratio, m_places.font);
    m_magnifierPlace = QRect();
    m_magnifierPicture = QImage();
    m_picCapture.fill = palette().color(QPalette::Button);
    m_labRGB.text.clear();
    m_labHEX.text.clear();
    m_picCapture.place = devicePlace(m_places.swatch);
    m_labRGB.place = devicePlace(m_places.rgbText);
    m_labHEX.place = devicePlace(m_places.hexText);
    setAccessibleDescription(QString());
    setCursor(pipetteCursor());

    // The picture becomes the background as the window appears; the parts follow over it.
    m_direct = m_frozen->showBehind(this);
    if (m_direct && (!m_surface || m_surface->window() != winId()))
        m_surface = OverlaySurface::create(this);
    // What lies beneath the parts, read once: their pictures start from it, so that a part
    // whose edge falls inside a device pixel leaves the rest of that pixel as it was.
    m_beneathPlace = m_picCapture.place | m_labRGB.place | m_labHEX.place;
    m_beneath = shownPixels(m_beneathPlace);
    drawParts();
    if (m_direct) {
        windowHandle()->installEventFilter(this);
        presentAll();
    } else {
        update();
    }
}

void frmCapture::finish()
{
    // Hidden, not closed: closing a window gives its native window back, and the overlay's is
    // made once and kept for the next pick.
    Form_Unload();
    hide();
}

void frmCapture::Form_Unload()
{
    // The picture goes with the overlay; nothing of it outlives this capture.
    InputGrab::release(this);
    if (windowHandle())
        windowHandle()->removeEventFilter(this);
    if (m_frozen)
        m_frozen->release();
    m_beneath = QImage();
    for (Part *part : {&m_picCapture, &m_labRGB, &m_labHEX})
        part->picture = QImage();
    m_magnifierPicture = QImage();
    unsetCursor();
    if (m_loop)
        m_loop->quit();
}

QRect frmCapture::devicePlace(const QRect &windowPlace) const
{
    return DeviceGeometry::filledPixels(windowPlace,
                                        QPointF(m_places.windowOrigin - m_screenOrigin), m_ratio);
}

QRect frmCapture::logicalCover(const QRect &device) const
{
    return DeviceGeometry::covering(device, m_ratio);
}

void frmCapture::drawPart(Part &part, const QRect &windowPlace, const QImage &beneath)
{
    part.picture = beneath.copy(part.place.translated(-m_beneathPlace.topLeft()))
                       .convertToFormat(QImage::Format_RGB32);
    part.picture.setDevicePixelRatio(m_ratio);
    QPainter painter(&part.picture);
    // Drawn as the main window draws there: in its logical pixels, from where its inside
    // stands in device pixels, so that text and edges fall on the same device pixels.
    const QPointF windowOrigin = QPointF(m_places.windowOrigin - m_screenOrigin);
    painter.translate((windowOrigin - QPointF(part.place.topLeft())) / m_ratio);
    const QPalette pal = palette();
    if (&part == &m_picCapture) {
        PictureBox::drawSwatch(painter, windowPlace, part.fill, pal);
        return;
    }
    // The labels: opaque, button face and button text, the text left-aligned and whole.
    painter.fillRect(windowPlace, pal.color(QPalette::Button));
    painter.setFont(m_places.font);
    style()->drawItemText(&painter, windowPlace, Qt::AlignLeft | Qt::AlignVCenter, pal, true,
                          part.text, QPalette::ButtonText);
}

void frmCapture::drawParts()
{
    drawPart(m_picCapture, m_places.swatch, m_beneath);
    drawPart(m_labRGB, m_places.rgbText, m_beneath);
    drawPart(m_labHEX, m_places.hexText, m_beneath);
}

void frmCapture::presentAll()
{
    if (!m_surface)
        return;
    putReadout();
    if (!m_magnifierPlace.isNull())
        m_surface->put(m_magnifierPicture, m_magnifierPlace.topLeft());
    m_surface->flush();
}

void frmCapture::putReadout()
{
    m_surface->put(m_picCapture.picture, m_picCapture.place.topLeft());
    // Both texts in one picture: they stand in one row, what lies between them as it was.
    const QRect texts = m_labRGB.place | m_labHEX.place;
    QImage row = m_beneath.copy(texts.translated(-m_beneathPlace.topLeft()))
                     .convertToFormat(QImage::Format_RGB32);
    for (const Part *part : {&m_labRGB, &m_labHEX}) {
        const QPoint at = part->place.topLeft() - texts.topLeft();
        const qsizetype bytes = qsizetype(part->picture.width()) * 4;
        for (int y = 0; y < part->picture.height(); ++y)
            std::memcpy(row.scanLine(at.y() + y) + qsizetype(at.x()) * 4,
                        part->picture.constScanLine(y), size_t(bytes));
    }
    m_surface->put(row, texts.topLeft());
}

void frmCapture::present(const QRect &oldMagnifier, bool readoutChanged)
{
    if (!m_direct) {
        if (readoutChanged) {
            for (const Part *part : {&m_picCapture, &m_labRGB, &m_labHEX})
                update(logicalCover(part->place));
        }
        if (!oldMagnifier.isNull())
            update(logicalCover(oldMagnifier));
        update(logicalCover(m_magnifierPlace));
        return;
    }
    if (!m_surface)
        return;
    // The picture back where the magnifier was (one request; the new one is drawn over it).
    if (!oldMagnifier.isNull() && oldMagnifier != m_magnifierPlace)
        m_surface->restore(oldMagnifier);
    if (readoutChanged)
        putReadout();
    if (!m_magnifierPlace.isNull())
        m_surface->put(m_magnifierPicture, m_magnifierPlace.topLeft());
    m_surface->flush();
}

void frmCapture::paintEvent(QPaintEvent *event)
{
    // Only where Qt paints the overlay: the frozen picture is already drawn, the parts and
    // the magnifier go over it, each device pixel onto its own.
    QPainter painter(this);
    const QRegion region = event->region();
    const auto drawAt = [&](const QRect &device, QImage picture) {
        if (device.isNull() || picture.isNull() || !region.intersects(logicalCover(device)))
            return;
        picture.setDevicePixelRatio(m_ratio);
        painter.drawImage(QPointF(device.topLeft()) / m_ratio, picture);
    };
    for (const Part *part : {&m_picCapture, &m_labRGB, &m_labHEX})
        drawAt(part->place, part->picture);
    drawAt(m_magnifierPlace, m_magnifierPicture);
}

bool frmCapture::eventFilter(QObject *watched, QEvent *event)
{
    // The server repaints the picture wherever the window is exposed; the parts over it are
    // this program's to draw again.
    if (m_direct && watched == windowHandle() && event->type() == QEvent::Expose)
        presentAll();
    return QWidget::eventFilter(watched, event);
}

QPoint frmCapture::screenPosition(const QMouseEvent *event) const
{
    return DevicePointer::position(event, m_ratio) - m_screenOrigin;
}

QPoint frmCapture::devicePosition(const QPoint &screenPosition) const
{
    // The pointer moves by whole screen pixels; within its block the keys alone choose.
    if (m_pointer && screenPixel(*m_pointer) == screenPosition)
        return *m_pointer;
    return blockCorner(screenPosition);
}

QPoint frmCapture::blockCorner(const QPoint &screenPosition) const
{
    // The small bias keeps a block's first pixel at a fractional scale (n * 1.5) its own.
    return QPoint(int(std::floor(screenPosition.x() * m_scale + 1e-6)),
                  int(std::floor(screenPosition.y() * m_scale + 1e-6)));
}

QPoint frmCapture::screenPixel(const QPoint &devicePosition) const
{
    if (m_scale == 1.0)
        return devicePosition;
    // The last screen pixel whose block starts at or before the device pixel.
    const auto back = [this](int device) {
        int screen = int(std::floor(device / m_scale));
        while (int(std::floor((screen + 1) * m_scale + 1e-6)) <= device)
            ++screen;
        while (screen > 0 && int(std::floor(screen * m_scale + 1e-6)) > device)
            --screen;
        return screen;
    };
    return QPoint(back(devicePosition.x()), back(devicePosition.y()));
}

QImage frmCapture::shownPixels(const QRect &screenArea) const
{
    if (m_scale == 1.0)
        return m_frozen->pixels(screenArea);
    QImage shown(screenArea.size(), QImage::Format_ARGB32);
    for (int y = 0; y < screenArea.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(shown.scanLine(y));
        for (int x = 0; x < screenArea.width(); ++x) {
            const std::optional<QRgb> rgb
                = m_frozen->pixel(blockCorner(screenArea.topLeft() + QPoint(x, y)));
            line[x] = rgb ? *rgb : 0u;
        }
    }
    return shown;
}

QRect frmCapture::monitorAt(const QPoint &screenPosition) const
{
    for (const QRect &monitor : m_monitors) {
        if (monitor.contains(screenPosition))
            return monitor;
    }
    return DeviceGeometry::covering(QRect(QPoint(0, 0), m_frozen->deviceRect().size()), m_scale);
}

void frmCapture::ShowPointColor(const QPoint &devicePosition)
{
    if (!m_frozen)
        return;
    // One read for the readout and the magnifier: the pixels around the pointer.
    const QPoint corner = devicePosition - QPoint(Magnifier::Centre, Magnifier::Centre);
    const QImage around = m_frozen->pixels(QRect(corner, QSize(Magnifier::Span, Magnifier::Span)));
    const ColorParts parts = SplitColor(
        sampleColor(FrozenScreen::pixelIn(around, QPoint(Magnifier::Centre, Magnifier::Centre))));
    // The readout is drawn again only for another colour: over a plain area a move changes
    // the magnifier alone.
    const QString rgb = RgbText(parts);
    const bool readoutChanged = rgb != m_labRGB.text;
    if (readoutChanged) {
        m_picCapture.fill = QColor(parts.red, parts.green, parts.blue);
        m_labRGB.text = rgb;
        m_labHEX.text = HexText(parts);
        drawParts();
    }

    const QRect oldMagnifier = m_magnifierPlace;
    const QPoint onScreen = screenPixel(devicePosition);
    m_magnifierPlace = m_magnifier.placement(onScreen, monitorAt(onScreen),
                                             {m_picCapture.place, m_labRGB.place, m_labHEX.place});
    m_magnifierPicture = m_magnifier.render(around);
    m_pointer = devicePosition;
    present(oldMagnifier, readoutChanged);
    // The readout's text for assistive technologies, as the status texts give theirs.
    if (readoutChanged)
        setAccessibleDescription(m_labRGB.text + QLatin1Char(' ') + m_labHEX.text);
}

void frmCapture::pick(const QPoint &devicePosition)
{
    m_result = 1;
    Q_EMIT picked(sampleColor(m_frozen->pixel(devicePosition)));
}

QPoint frmCapture::pointerNow() const
{
    if (m_pointer)
        return *m_pointer;
    return devicePosition(DevicePointer::current(m_ratio) - m_screenOrigin);
}

void frmCapture::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint onScreen = screenPosition(event);
    // A move the keys made comes back late, maybe after further keys: it is not the user's.
    if (const qsizetype warp = m_warps.indexOf(onScreen); warp >= 0) {
        m_warps.remove(0, warp + 1);
        return;
    }
    m_warps.clear();
    ShowPointColor(devicePosition(onScreen));
}

void frmCapture::mousePressEvent(QMouseEvent *event)
{
    // A click takes what the readout shows: in the block the keys moved within, their pixel.
    if (event->button() == Qt::LeftButton)
        pick(devicePosition(screenPosition(event)));
    finish();
}

void frmCapture::keyPressEvent(QKeyEvent *event)
{
    // Arrows step one device pixel, ten with Shift; the keys that confirm pick what a left
    // press would pick there.
    const int step = event->modifiers().testFlag(Qt::ShiftModifier) ? ShiftStep : 1;
    QPoint move;
    switch (event->key()) {
    case Qt::Key_Escape:
        finish();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        pick(pointerNow());
        finish();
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
    const QPoint from = pointerNow();
    const QPoint to = from + move;
    const QPoint bounded(std::clamp(to.x(), area.left(), area.right()),
                         std::clamp(to.y(), area.top(), area.bottom()));
    if (m_scale == 1.0) {
        DevicePointer::moveTo(bounded + m_frozen->deviceRect().topLeft());
    } else if (const QPoint block = screenPixel(bounded); block != screenPixel(from)) {
        // The pointer follows to the block; within one it cannot move, the readout does.
        DevicePointer::moveTo(block + m_screenOrigin);
        m_warps.append(block);
        if (m_warps.size() > MaxPendingWarps)
            m_warps.removeFirst();
    }
    ShowPointColor(bounded);
}

void frmCapture::closeEvent(QCloseEvent *event)
{
    // Closed from outside (the program ending while a pick is open).
    Form_Unload();
    event->accept();
}

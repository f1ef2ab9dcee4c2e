#include "capture/frmcapture.h"

#include "capture/captureaccessible.h"
#include "capture/sample.h"

#include "colour/qtcolor.h"
#include "platform/screen/devicegeometry.h"
#include "platform/screen/devicepointer.h"
#include "platform/screen/frozenscreen.h"
#include "platform/screen/inputgrab.h"
#include "platform/screen/overlaysurface.h"
#include "resources/images.h"
#include "widgets/picturebox.h"

#include <QAccessible>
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
// The readout is said once the pipette has rested this long (a key press, the end of a sweep),
// and at the latest this long after the first unsaid change, while the pointer keeps moving.
constexpr int SpeakAfterRestMs = 200;
constexpr int SpeakDuringSweepMs = 1500;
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
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(CaptureAccessible::factory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAccessibleName(QStringLiteral(u"画面上の色を取得"));
    // The keys move the pipette, so the pick holds the focus while it is open.
    setFocusPolicy(Qt::StrongFocus);
    m_pipette = new QObject(this);
    m_pipette->setObjectName(QStringLiteral("pipette"));
    m_speakTimer.setSingleShot(true);
    connect(&m_speakTimer, &QTimer::timeout, this, &frmCapture::speakReadout);
    setMouseTracking(true);
    setWindowModality(Qt::ApplicationModal);
    // Kept hidden between picks, so closing it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The pointer's picture is made for the window with it, not in the first pick.
    setCursor(pipetteCursor());
    // Its events' device positions, from the first move on.
    DevicePointer::follow();
}

frmCapture::~frmCapture()
{
    if (m_loop)
        m_loop->quit();
}

void frmCapture::prepare()
{
    winId();
    QRect monitors;
    for (const QScreen *monitor : QGuiApplication::screens())
        monitors |= DeviceGeometry::monitorRect(monitor);
    const QScreen *screen = QGuiApplication::primaryScreen();
    DeviceGeometry::cover(this, monitors, screen ? screen->devicePixelRatio() : 1.0);
    // Before the native window there was nothing to give the pointer's picture to.
    setCursor(pipetteCursor());
}

int frmCapture::exec(const ReadoutPlaces &places, std::unique_ptr<FrozenScreen> frozen)
{
    if (m_loop || !frozen)
        return 0;
    m_places = places;
    m_frozen = std::move(frozen);
    m_result = 0;
    Form_Load();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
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
    m_regions = m_frozen->regions();
    if (m_regions.isEmpty())
        m_regions.append({QRect(0, 0, 1, 1), QRect(0, 0, 1, 1), 1.0});
    QRect onScreen;
    for (const FrozenScreen::Region &region : std::as_const(m_regions))
        onScreen |= region.screen;
    m_screenOrigin = onScreen.topLeft();
    for (FrozenScreen::Region &region : m_regions)
        region.screen.translate(-m_screenOrigin);
    m_oneToOne = m_regions.size() == 1 && m_regions.front().scale == 1.0;
    DeviceGeometry::cover(this, onScreen, m_ratio);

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
    m_spokenReadout.clear();
    m_spokenColour = -1;
    setCursor(pipetteCursor());

    // The picture becomes the background as the window appears; the parts follow over it.
    m_direct = m_frozen->showBehind(this);
    // Shown: exactly over the picture, where no logical place says it exactly.
    DeviceGeometry::cover(this, onScreen, m_ratio);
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
    m_speakTimer.stop();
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

bool frmCapture::event(QEvent *event)
{
    // Nothing the overlay shows follows its activation: the frozen picture, and parts drawn
    // into pictures of their own as the pick starts. QWidget would repaint all of it (a whole
    // screen's pixels, a moment after the first paint) where the style's active and inactive
    // colours differ.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        return true;
    return QWidget::event(event);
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

namespace {

// How far a point lies outside a rectangle, squared; 0 inside.
qint64 distanceSquared(const QRect &rect, const QPoint &point)
{
    const qint64 dx = std::max({rect.left() - point.x(), 0, point.x() - rect.right()});
    const qint64 dy = std::max({rect.top() - point.y(), 0, point.y() - rect.bottom()});
    return dx * dx + dy * dy;
}

// The region whose rectangle (screen or device) holds a point; off every one, the nearest.
template<typename Place>
const FrozenScreen::Region &nearestRegion(const QList<FrozenScreen::Region> &regions,
                                          const QPoint &point, Place place)
{
    const FrozenScreen::Region *nearest = &regions.front();
    qint64 best = distanceSquared(place(*nearest), point);
    for (const FrozenScreen::Region &region : regions) {
        if (const qint64 distance = distanceSquared(place(region), point); distance < best) {
            nearest = &region;
            best = distance;
        }
    }
    return *nearest;
}

// The first device pixel of a screen pixel's block, from the region's origin along one axis.
// The small bias keeps a block's first pixel at a fractional scale (n * 1.5) its own.
int blockStart(int screen, qreal scale)
{
    return int(std::floor(screen * scale + 1e-6));
}

// The last screen pixel whose block starts at or before a device pixel, along one axis.
int blockOf(int device, qreal scale)
{
    int screen = int(std::floor(device / scale));
    while (blockStart(screen + 1, scale) <= device)
        ++screen;
    while (blockStart(screen, scale) > device)
        --screen;
    return screen;
}

} // namespace

const FrozenScreen::Region &frmCapture::regionOnScreen(const QPoint &screenPosition) const
{
    return nearestRegion(m_regions, screenPosition,
                         [](const FrozenScreen::Region &region) { return region.screen; });
}

const FrozenScreen::Region &frmCapture::regionInPicture(const QPoint &devicePosition) const
{
    return nearestRegion(m_regions, devicePosition,
                         [](const FrozenScreen::Region &region) { return region.device; });
}

QPoint frmCapture::blockCorner(const QPoint &screenPosition) const
{
    // In the region of the output the pointer is on, at that output's scale.
    const FrozenScreen::Region &region = regionOnScreen(screenPosition);
    const QPoint from = screenPosition - region.screen.topLeft();
    return region.device.topLeft()
        + QPoint(blockStart(from.x(), region.scale), blockStart(from.y(), region.scale));
}

QPoint frmCapture::screenPixel(const QPoint &devicePosition) const
{
    const FrozenScreen::Region &region = regionInPicture(devicePosition);
    const QPoint from = devicePosition - region.device.topLeft();
    if (region.scale == 1.0)
        return region.screen.topLeft() + from;
    return region.screen.topLeft()
        + QPoint(blockOf(from.x(), region.scale), blockOf(from.y(), region.scale));
}

QImage frmCapture::shownPixels(const QRect &screenArea) const
{
    if (m_oneToOne) {
        const FrozenScreen::Region &region = m_regions.front();
        return m_frozen->pixels(
            screenArea.translated(region.device.topLeft() - region.screen.topLeft()));
    }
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
    QRect all;
    for (const FrozenScreen::Region &region : m_regions)
        all |= region.screen;
    return all;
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
    if (readoutChanged)
        speakLater();
}

void frmCapture::speakLater()
{
    if (!m_speakTimer.isActive())
        m_unspokenSince.start();
    else if (m_unspokenSince.elapsed() >= SpeakDuringSweepMs)
        return;
    m_speakTimer.start(SpeakAfterRestMs);
}

void frmCapture::speakReadout()
{
    const QString readout = m_labRGB.text + QLatin1Char(' ') + m_labHEX.text;
    if (readout == m_spokenReadout)
        return;
    m_spokenReadout = readout;
    m_spokenColour = fromQColor(m_picCapture.fill);
    QAccessibleEvent renamed(m_pipette, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    // A screen reader says the focused object on a change of its value, as it does for a
    // scroll bar; for this one it says the name.
    QAccessibleValueChangeEvent valued(m_pipette, m_spokenColour);
    QAccessible::updateAccessibility(&valued);
}

void frmCapture::focusPipette()
{
    if (!hasFocus())
        return;
    QAccessibleEvent event(m_pipette, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

QRect frmCapture::pipetteRect() const
{
    if (!m_pointer)
        return QRect(mapToGlobal(QPoint(0, 0)), size());
    const QRect pixel(screenPixel(*m_pointer), QSize(1, 1));
    return logicalCover(pixel).translated(mapToGlobal(QPoint(0, 0)));
}

void frmCapture::pick(const QPoint &devicePosition)
{
    // Where the picture has no pixel (a desktop's picture a row short of the screen) there is
    // no colour to take; the readout's black there is not the screen's.
    const std::optional<QRgb> pixel = m_frozen->pixel(devicePosition);
    if (!pixel)
        return;
    m_result = 1;
    Q_EMIT picked(sampleColor(pixel));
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
    const QPoint from = pointerNow();
    const QPoint to = stepped(from, move);
    const QPoint block = screenPixel(to);
    if (m_oneToOne) {
        DevicePointer::moveTo(block + m_screenOrigin);
    } else if (block != screenPixel(from)) {
        // The pointer follows to the block; within one it cannot move, the readout does.
        DevicePointer::moveTo(block + m_screenOrigin);
        m_warps.append(block);
        if (m_warps.size() > MaxPendingWarps)
            m_warps.removeFirst();
    }
    ShowPointColor(to);
}

QPoint frmCapture::stepped(const QPoint &from, const QPoint &move) const
{
    // Within the output's own device pixels the step is the keys' own.
    const FrozenScreen::Region &region = regionInPicture(from);
    const QPoint to = from + move;
    if (region.device.contains(to))
        return to;
    // Past its edge: on into the output beyond, at the device pixel of its block that lies
    // nearest the one left behind (the last column going left, the last row going up).
    const QPoint inRegion = to - region.device.topLeft();
    const QPoint beyond = region.screen.topLeft()
        + QPoint(int(std::floor(inRegion.x() / region.scale)),
                 int(std::floor(inRegion.y() / region.scale)));
    const FrozenScreen::Region &next = regionOnScreen(beyond);
    if (&next != &region && next.screen.contains(beyond)) {
        const QPoint at = beyond - next.screen.topLeft();
        const auto pick = [&next](int screen, int direction) {
            return direction < 0 ? blockStart(screen + 1, next.scale) - 1
                                 : blockStart(screen, next.scale);
        };
        return next.device.topLeft() + QPoint(pick(at.x(), move.x()), pick(at.y(), move.y()));
    }
    // Nothing beyond: the step ends at the output's edge.
    return QPoint(std::clamp(to.x(), region.device.left(), region.device.right()),
                  std::clamp(to.y(), region.device.top(), region.device.bottom()));
}

void frmCapture::focusInEvent(QFocusEvent *event)
{
    // Not QWidget's, which repaints the whole overlay (a whole screen's pixels, a moment after
    // the first paint) for a focus that nothing on it shows.
    event->accept();
    // After Qt has told of the overlay's focus, which is the pipette's: queued behind it.
    QMetaObject::invokeMethod(this, &frmCapture::focusPipette, Qt::QueuedConnection);
}

void frmCapture::closeEvent(QCloseEvent *event)
{
    // Closed from outside (the program ending while a pick is open).
    Form_Unload();
    event->accept();
}

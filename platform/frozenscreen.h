#pragma once

#include <QImage>
#include <QRect>

#include <memory>
#include <optional>

class QWidget;

// The whole virtual screen (every monitor) frozen at one instant, for a screen pick:
//     auto frozen = FrozenScreen::create();   // the kind this desktop allows, nothing taken yet
//     frozen->take();                         // every monitor as it is now, windows included
//     frozen->showBehind(overlay);            // the overlay shown, the picture its background
//     frozen->pixel(devicePosition);          // one pixel of it
//     frozen->release();                      // given back (also done by the destructor)
// The reads (pixel(), pixels()) come after showBehind() and change nothing: where the screen
// is frozen only as the overlay appears over it (X11 without a compositing manager), a read
// before showBehind() finds no pixel.
// Positions are device pixels of the virtual screen, from its top-left corner (on X11 the
// root window's own coordinates), never logical ones. Where the desktop's picture is finer
// than the screen this program's windows are drawn on (XWayland at an output scale above 1,
// whose root has the outputs' logical size), its device pixels are the picture's own: see
// scale().
class FrozenScreen
{
public:
    virtual ~FrozenScreen();

    // The implementation for this desktop, the same kind for the whole run: the X server's
    // own copy of its root window on X11; on Wayland KWin's own screenshots where KWin grants
    // them, else the desktop's screenshot portal; Qt's screen grab elsewhere.
    static std::unique_ptr<FrozenScreen> create();
    // A picture already taken (at device resolution, its device pixel ratio set), shown
    // and read in this process; take() keeps it. A ratio above the screen's makes scale()
    // their quotient.
    static std::unique_ptr<FrozenScreen> fromImage(QImage picture);

    // Freezes every monitor. False when this desktop gives no picture of its screen (it has
    // no way to, or the user or the desktop refused); then nothing is to be shown.
    virtual bool take() = 0;
    // Why the last take() gave no picture (None after one that did).
    enum class Failure {
        None,
        // Nothing on this desktop gives a picture of the screen: no screenshot portal (or one
        // without a backend for this desktop) and no compositor interface of its own.
        Unsupported,
        // The desktop answered that it will not, or could not, give one (GNOME's "Deny").
        Refused,
        // The desktop ended the request as if the user had cancelled it, though nobody here
        // did: KDE Plasma's portal does so when it cannot save into the Pictures folder.
        Undelivered,
        // The desktop did not take the request, or did not answer it in time.
        NoAnswer,
        // The desktop gave a file or data that is no picture.
        Unreadable,
        // The user cancelled the wait (Escape, or the main window was closed meanwhile).
        Cancelled,
    };
    Failure failure() const { return m_failure; }
    // The part of the virtual screen the picture covers, in device pixels.
    virtual QRect deviceRect() const = 0;
    // The picture's device pixels per pixel of the screen the overlay is drawn on, across and
    // down: 1, or at an output scale of 2 under XWayland 2, each root pixel a block of 2 x 2.
    virtual qreal scale() const { return 1.0; }
    // The colour of the picture at a device position; none where it has no pixel.
    virtual std::optional<QRgb> pixel(const QPoint &devicePosition) const = 0;
    // The picture's pixels in a rectangle of device positions, in one read: opaque where the
    // picture has a pixel, transparent (alpha 0) where it has none. pixelIn() reads them.
    virtual QImage pixels(const QRect &deviceArea) const = 0;
    // A pixel of an area that pixels() gave, at a position from its top-left corner: the
    // colour, opaque; none where the picture has no pixel or the position is outside the area.
    static std::optional<QRgb> pixelIn(const QImage &area, const QPoint &position);
    // Shows overlay, a top-level widget that covers deviceRect() and is not shown yet, with
    // the picture as its background, one to one in device pixels (at a scale() above 1, one
    // pixel of each block, the top-left one, for each pixel of the screen). True when the windowing
    // system draws the picture itself: Qt then paints nothing of the overlay, which draws
    // over the picture through an OverlaySurface. False when the picture is painted in the
    // overlay's paint events, before the overlay's own paintEvent() draws over it.
    virtual bool showBehind(QWidget *overlay) = 0;
    // Gives everything back; nothing of the picture remains.
    virtual void release() = 0;

protected:
    FrozenScreen() = default;
    Failure m_failure = Failure::None;
    FrozenScreen(const FrozenScreen &) = delete;
    FrozenScreen &operator=(const FrozenScreen &) = delete;
};

#pragma once

#include <QImage>
#include <QList>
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
// Positions are device pixels of the virtual screen, from the picture's top-left corner,
// never logical ones; deviceRect() says where that corner lies (on X11 the root window's
// origin, on Windows the virtual screen's, left of or above the primary monitor's when one
// stands there). Where the desktop's picture is finer than the screen this program's windows
// are drawn on (XWayland at an output scale above 1, whose root has the outputs' logical
// size), its device pixels are the picture's own, each output's at that output's own scale:
// see regions().
class FrozenScreen
{
public:
    // One output's part of the picture: the rectangle of the screen the overlay is drawn on
    // that it covers (on X11 root pixels), the rectangle of the picture's device pixels that
    // show it, and how many of those stand for one screen pixel, across and down.
    struct Region
    {
        QRect screen;
        QRect device;
        qreal scale = 1.0;
    };
    // One output as the desktop gave it: its picture at the output's own device resolution,
    // and the rectangle of the screen (root pixels) where the output lies.
    struct Output
    {
        QImage picture;
        QRect screen;
    };

    virtual ~FrozenScreen();

    // The implementation for this desktop, the same kind for the whole run: the X server's
    // own copy of its root window on X11; on Wayland the compositor's own copy of each output
    // (wlroots' screencopy) where it offers one, KWin's own screenshots where KWin grants them,
    // else the desktop's screenshot portal; Qt's screen grab elsewhere.
    static std::unique_ptr<FrozenScreen> create();
    // Readies, while the program is idle, what every pick on this desktop needs and need not
    // ask or make again: the next create() and take() then do only what changes.
    static void prepare();
    // A picture already taken (at device resolution, its device pixel ratio set), shown
    // and read in this process; take() keeps it. A ratio above the screen's makes the scale
    // of its one region their quotient. Its offset() is where it lies on the virtual screen.
    static std::unique_ptr<FrozenScreen> fromImage(QImage picture);
    // Pictures of outputs, each at its own scale (its picture's size over its screen
    // rectangle's), shown and read in this process; take() keeps them.
    static std::unique_ptr<FrozenScreen> fromOutputs(QList<Output> outputs);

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
        // The desktop's picture does not cover the whole screen.
        Partial,
        // The user cancelled the wait (Escape, or the main window was closed meanwhile).
        Cancelled,
    };
    Failure failure() const { return m_failure; }
    // The part of the virtual screen the picture covers, in device pixels of the virtual
    // screen: its top-left corner is the origin of the positions below.
    virtual QRect deviceRect() const = 0;
    // Where the picture's device pixels stand on the screen the overlay is drawn on, output by
    // output, none overlapping: one region at scale 1 where the two are the same, one at 2
    // for a single output at scale 2 under XWayland (each root pixel a block of 2 x 2), and
    // one per output where outputs differ in scale. Empty before take().
    virtual QList<Region> regions() const;
    // The colour of the picture at a device position; none where it has no pixel.
    virtual std::optional<QRgb> pixel(const QPoint &devicePosition) const = 0;
    // The picture's pixels in a rectangle of device positions, in one read: opaque where the
    // picture has a pixel, transparent (alpha 0) where it has none. pixelIn() reads them.
    virtual QImage pixels(const QRect &deviceArea) const = 0;
    // A pixel of an area that pixels() gave, at a position from its top-left corner: the
    // colour, opaque; none where the picture has no pixel or the position is outside the area.
    static std::optional<QRgb> pixelIn(const QImage &area, const QPoint &position);
    // Shows overlay, a top-level widget that covers the regions' screen rectangles and is not
    // shown yet, with the picture as its background, one to one in device pixels (in a region
    // of a scale above 1, one pixel of each block, the top-left one, for each screen pixel). True
    // when the windowing system draws the picture itself: Qt then paints nothing of the overlay,
    // which draws over the picture through an OverlaySurface. False when the picture is painted in
    // the overlay's paint events, before the overlay's own paintEvent() draws over it.
    virtual bool showBehind(QWidget *overlay) = 0;
    // Gives everything back; nothing of the picture remains.
    virtual void release() = 0;

protected:
    FrozenScreen() = default;
    Failure m_failure = Failure::None;
    FrozenScreen(const FrozenScreen &) = delete;
    FrozenScreen &operator=(const FrozenScreen &) = delete;
};

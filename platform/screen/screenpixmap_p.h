#pragma once

#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <optional>

// Freezes the whole virtual screen (the root window, every monitor) into a pixmap that stays
// on the X server.
//
// The copy is made inside the server (one blit from the root window, nothing over the socket
// and no memory in this process), the pixmap can become a window's background so that the
// server draws every exposure of that window itself, and single pixels are read back on
// demand. Its steps follow one another like this:
//     ScreenPixmap frozen;            // the pixmap and the copying context, nothing copied yet
//     frozen.copyScreen();            // the screen as it is now, before any later request
//     frozen.showOn(window);          // the window's background is the frozen picture
//     frozen.pixel(point);            // one pixel of it, a round trip
//     frozen.release();               // background back, pixmap and context freed
// Only on X11, and only where the root window has 8-bit red, green and blue in a 24- or
// 32-bit pixel: see available().
class ScreenPixmap
{
public:
    // True when this process talks to an X server whose root pixels can be read exactly.
    static bool available();

    // Makes the pixmap (of the root window's size in device pixels) and the context that
    // copies into it. Without available() nothing is made and isValid() is false.
    ScreenPixmap();
    ~ScreenPixmap();
    ScreenPixmap(const ScreenPixmap &) = delete;
    ScreenPixmap &operator=(const ScreenPixmap &) = delete;

    bool isValid() const { return m_pixmap != 0; }
    // The root window's rectangle in device pixels, which the picture covers.
    QRect deviceRect() const { return m_deviceRect; }

    // Copies the screen, windows on it included; sent at once, no round trip.
    void copyScreen();
    // Makes the picture the background of an X window of the root's depth that has not been
    // drawn on yet (before it is mapped); false if the server refused.
    bool showOn(quintptr window);
    // The colour of the picture's pixel at a position in device pixels from its origin; none
    // where it has no pixel.
    std::optional<QRgb> pixel(const QPoint &devicePosition) const;
    // The picture's pixels in a rectangle of device pixels from its origin, read in one round
    // trip: opaque where the picture has a pixel, transparent (alpha 0) where it has none.
    QImage pixels(const QRect &deviceRect) const;
    // Gives everything back, in the reverse order of making it: the window's background
    // first, then the pixmap, then the context. Also done by the destructor.
    void release();
    // Gives the window its background back and paints the picture over in black, keeping the
    // pixmap, its memory in the server touched, for another copy: nothing of the screen stays.
    void clear();
    // Forgets everything without a request: the connection is gone, and the server has freed
    // all of it with the connection.
    void abandon() { m_connection = nullptr; }

private:
    // The window's background back to none.
    void unshow();

    void *m_connection = nullptr; // xcb_connection_t, owned by Qt
    quint32 m_root = 0;
    quint32 m_pixmap = 0;
    quint32 m_gc = 0;
    quint32 m_window = 0; // the window whose background is the picture, 0 if none
    QRect m_deviceRect;
    bool m_lsbFirst = true;
};

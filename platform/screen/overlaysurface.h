#pragma once

#include <QImage>
#include <QRect>

#include <memory>

class QWidget;

// Draws small pictures straight onto a window whose background the X server paints itself
// (the frozen screen of a pick), in the window's device pixels: each picture is one request
// and no buffer of the whole window exists in this process.
//     auto surface = OverlaySurface::create(window);   // null where this is not possible
//     surface->put(picture, devicePosition);           // the picture on the window
//     surface->restore(deviceArea);                    // the background shows there again
//     surface->flush();                                // all of it sent to the server
class OverlaySurface
{
public:
    // For a native top-level window on an X server whose pixels are 32-bit RGB; null
    // elsewhere (the window is then painted by Qt).
    static std::unique_ptr<OverlaySurface> create(QWidget *window);
    ~OverlaySurface();
    OverlaySurface(const OverlaySurface &) = delete;
    OverlaySurface &operator=(const OverlaySurface &) = delete;

    // The native window it draws on.
    quintptr window() const { return m_window; }
    // picture: Format_RGB32 (others are converted), its device pixels one to one.
    void put(const QImage &picture, const QPoint &devicePosition);
    void restore(const QRect &deviceArea);
    void flush();

private:
    OverlaySurface() = default;

    void *m_connection = nullptr; // xcb_connection_t, owned by Qt
    quint32 m_window = 0;
    quint32 m_gc = 0;
    quint8 m_depth = 24;
    bool m_swapBytes = false;
    quint32 m_maxRequestBytes = 0;
};

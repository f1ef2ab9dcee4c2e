#pragma once

#include <QImage>
#include <QRect>

// Freezes the primary screen, at its device resolution, into one image.
//
// The grab runs in three steps so that a caller can let the event loop run between them:
//     ScreenSnapshot grab;             // takes the screen and makes room for its picture
//     grab.copyScreen();               // copies the pixels
//     QImage picture = grab.release(); // gives the screen back; the picture lives on
// On X11 the pixels travel through one shared-memory segment (MIT-SHM) that the returned
// image wraps, so the picture costs one frame and no copy over the socket. Elsewhere, or
// when the server lacks the extension, Qt's screen grab is used instead.
//
// The image is Format_RGB32 (paints onto a window without conversion) and carries the
// screen's device pixel ratio, so drawing it at the screen origin is one to one.
//
// The program itself calls grab() alone, and only where FrozenScreen cannot keep the picture
// in the X server: where there is no X server, or its root's pixels are not 8-bit RGB. The
// segment needs those very pixels, so in the program the grab is always Qt's.
class ScreenSnapshot
{
public:
    enum class Method { SharedMemory, QtGrab };

    explicit ScreenSnapshot(Method preferred = Method::SharedMemory);
    ~ScreenSnapshot();
    ScreenSnapshot(const ScreenSnapshot &) = delete;
    ScreenSnapshot &operator=(const ScreenSnapshot &) = delete;

    // The method in use: SharedMemory only if the segment could be attached.
    Method method() const { return m_method; }

    void copyScreen();
    // A null image if the copy failed.
    QImage release();

    // All three steps at once.
    static QImage grab(Method preferred = Method::SharedMemory);

private:
    bool attachSharedMemory();
    void detachSharedMemory();

    Method m_method = Method::QtGrab;
    QRect m_deviceRect;
    qreal m_devicePixelRatio = 1.0;
    QImage m_image;
    void *m_connection = nullptr; // xcb_connection_t, owned by Qt
    quint32 m_root = 0;
    quint32 m_segment = 0; // server-side id of the attached segment, 0 once detached
};

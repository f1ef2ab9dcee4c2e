#include "platform/screen/frozenscreen.h"

#include "platform/screen/imagescreen_p.h"
#include "platform/windows_p.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <windows.h>

#include <cstring>

namespace {

// The whole virtual screen in device pixels, copied from the desktop's device context.
DesktopShot desktopPicture()
{
    using Failure = DesktopShot::Failure;
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0)
        return {QImage(), Failure::Unsupported};
    HDC screen = GetDC(nullptr);
    if (!screen)
        return {QImage(), Failure::Unsupported};
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down, as QImage
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap
        = memory ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    QImage picture;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // CAPTUREBLT: layered windows (tooltips, other programs' translucent ones) too.
        if (BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY | CAPTUREBLT)) {
            GdiFlush();
            // 32-bit BI_RGB is 0x00RRGGBB in memory order B, G, R, 0: QImage's RGB32.
            picture = QImage(width, height, QImage::Format_RGB32);
            const auto rowBytes = std::size_t(width) * 4;
            for (int y = 0; y < height; ++y)
                std::memcpy(picture.scanLine(y), static_cast<const uchar *>(bits) + y * rowBytes,
                            rowBytes);
        }
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (picture.isNull())
        return {QImage(), Failure::Unreadable};
    picture.setDevicePixelRatio(ImageScreen::primaryRatio());
    // A monitor left of or above the primary puts the virtual screen's corner at negative
    // coordinates: the overlay, the pointer and the readout all count from here.
    picture.setOffset(QPoint(left, top));
    return {std::move(picture), Failure::None};
}

// On another of Qt's platforms (offscreen, say) the program's windows are not on the Windows
// desktop: the picture is that platform's screen.
DesktopShot grabbedPicture()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QImage picture = screen ? screen->grabWindow(0).toImage() : QImage();
    const bool none = picture.isNull();
    return {std::move(picture),
            none ? DesktopShot::Failure::Unsupported : DesktopShot::Failure::None};
}

} // namespace

void FrozenScreen::prepare()
{
    // Nothing is kept between picks here: each makes its own bitmap.
}

std::unique_ptr<FrozenScreen> FrozenScreen::create()
{
    if (!onWindowsPlatform())
        return ImageScreen::fromSource(grabbedPicture);
    return ImageScreen::fromSource(desktopPicture);
}

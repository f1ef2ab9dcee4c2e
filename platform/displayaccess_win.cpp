#include "platform/displayaccess.h"

#include <QGuiApplication>
#include <QScreen>

#include <windows.h>

namespace DisplayAccess {

QString openError()
{
    // A process without an interactive desktop (a service, a locked-down session) has no
    // screen to read: its device context cannot be had.
    HDC screen = GetDC(nullptr);
    if (!screen)
        return QStringLiteral("no desktop to draw on (the screen's device context is missing)");
    ReleaseDC(nullptr, screen);
    return {};
}

QRect wholeScreen()
{
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0)
        return {};
    const QScreen *primary = QGuiApplication::primaryScreen();
    const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
    return QRect(qRound(GetSystemMetrics(SM_XVIRTUALSCREEN) / ratio),
                 qRound(GetSystemMetrics(SM_YVIRTUALSCREEN) / ratio), qRound(width / ratio),
                 qRound(height / ratio));
}

} // namespace DisplayAccess

#include "platform/framemargins.h"

#include "platform/windows_p.h"

#include <QWidget>

#include <windows.h>

namespace FrameMargins {

QMargins expected(QWidget *window)
{
    if (!window || !onWindowsPlatform())
        return {};
    // The native window exists from here on, hidden, with the styles of its frame set.
    const auto handle = reinterpret_cast<HWND>(window->winId());
    const auto style = DWORD(GetWindowLongPtrW(handle, GWL_STYLE));
    const auto exStyle = DWORD(GetWindowLongPtrW(handle, GWL_EXSTYLE));
    RECT frame {0, 0, 0, 0};
    if (!AdjustWindowRectEx(&frame, style, GetMenu(handle) != nullptr, exStyle))
        return {};
    const qreal ratio = window->devicePixelRatioF();
    const auto logical = [ratio](LONG v) {
        return qRound(v / ratio);
    };
    return QMargins(logical(-frame.left), logical(-frame.top), logical(frame.right),
                    logical(frame.bottom));
}

} // namespace FrameMargins

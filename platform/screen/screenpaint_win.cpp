#include "platform/screen/screenpaint.h"

#include "platform/windows_p.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

#include <windows.h>

namespace ScreenPaint {

void followPopup(QWidget *)
{
    // Windows draws the screen itself: a closed popup leaves nothing to wait for.
}

void settle(QWidget *window, bool)
{
    // Windows repaints what a closed popup uncovered from the window's own WM_PAINT, which
    // the event loop delivers; what is left is painted here and GDI's queue emptied.
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (window && window->isVisible()) {
            if (onWindowsPlatform() && window->testAttribute(Qt::WA_WState_Created))
                UpdateWindow(reinterpret_cast<HWND>(window->winId()));
            window->repaint();
        }
        GdiFlush();
    }
}

} // namespace ScreenPaint

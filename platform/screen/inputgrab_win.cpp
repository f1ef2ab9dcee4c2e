#include "platform/screen/inputgrab.h"

#include <QWidget>

// Qt takes the mouse with SetCapture and keeps the keyboard's input for the window itself.
namespace InputGrab {

void grab(QWidget *window)
{
    if (!window)
        return;
    window->grabMouse();
    window->grabKeyboard();
}

void release(QWidget *window)
{
    if (!window)
        return;
    window->releaseKeyboard();
    window->releaseMouse();
}

} // namespace InputGrab

#include "platform/screen/inputgrab.h"

#include "platform/x11_p.h"

#include <QWidget>

namespace InputGrab {

void grab(QWidget *window)
{
    if (!window || !X11::connection())
        return;
    window->grabMouse();
    window->grabKeyboard();
}

void release(QWidget *window)
{
    if (!window || !X11::connection())
        return;
    window->releaseKeyboard();
    window->releaseMouse();
}

} // namespace InputGrab

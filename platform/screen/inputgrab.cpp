/*
 * Takes the mouse and then the keyboard for a window, and gives them back in reverse; both calls
 * pass over a null window.
 */
#include "platform/screen/inputgrab.h"

#include "platform/screen/inputgrab_p.h"

#include <QWidget>

namespace InputGrab {

void grab(QWidget *window)
{
    if (!window || !systemGrabs())
        return;
    window->grabMouse();
    window->grabKeyboard();
}

void release(QWidget *window)
{
    if (!window || !systemGrabs())
        return;
    window->releaseKeyboard();
    window->releaseMouse();
}

} // namespace InputGrab

#include "platform/screen/inputgrab_p.h"

namespace InputGrab {

// Qt takes the mouse with SetCapture and keeps the keyboard's input for the window itself.
bool systemGrabs()
{
    return true;
}

} // namespace InputGrab

#include "platform/screen/inputgrab_p.h"

#include "platform/x11_p.h"

namespace InputGrab {

// Without Qt's X11 connection (the offscreen platform of the tests) nothing grabs.
bool systemGrabs()
{
    return X11::connection() != nullptr;
}

} // namespace InputGrab

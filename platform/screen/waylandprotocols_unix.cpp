// The interface descriptions wayland-scanner makes for the protocols this program speaks, C
// compiled here as C++: the scanner's headers come first, so that each definition takes
// their C linkage, and the scanner's own includes before the block of C linkage.
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <cstdint>
#include <cstdlib>

#include <wayland-util.h>

// The scanner marks its definitions hidden after its headers declared them without that mark.
#pragma GCC diagnostic ignored "-Wattributes"

extern "C" {
#include "wlr-screencopy-unstable-v1-protocol.c"
#include "xdg-output-unstable-v1-protocol.c"
}

// Forced into every folder's sources but the platform layer's: X11 and XCB belong there alone.
// A poisoned name makes the compiler refuse any header that declares it.
#pragma GCC poison xcb_connect XOpenDisplay

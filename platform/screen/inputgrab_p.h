#pragma once

namespace InputGrab {

// True where the windowing system grabs for Qt's grabMouse() and grabKeyboard().
bool systemGrabs();

} // namespace InputGrab

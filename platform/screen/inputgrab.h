#pragma once

class QWidget;

// Every press and key of the pointer and keyboard to one window, wherever the pointer is and
// whatever lies beneath: a window the window manager does not manage gets no focus otherwise.
// Where the windowing system has no such grab (the offscreen platform of the tests) it does
// nothing.
namespace InputGrab {

void grab(QWidget *window);
void release(QWidget *window);

} // namespace InputGrab

#pragma once

#include "window_driver.h"
#include "x11_window_helpers.h"

namespace vok::testing {

// Drives a window on the caller's X display through XTest; opens no connection of its own.
class X11WindowDriver : public WindowDriver {
public:
    X11WindowDriver(_XDisplay* display, XWindowId window) : display(display), window(window) {}

    bool Key(const std::string& name, bool down) override;
    bool MovePointer(int x, int y) override;
    bool Button(int button, bool down) override;
    bool WheelNotch(bool up) override;
    Picture Capture() override;
    Picture CaptureArea(int x, int y, int width, int height) override;

    // The pointer to the window's middle and the keyboard focus to the window: without a
    // window manager, nothing else gives it the focus.
    void Focus();

private:
    _XDisplay* display;
    XWindowId window;
};

}  // namespace vok::testing

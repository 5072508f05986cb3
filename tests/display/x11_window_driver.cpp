/*
 * Turns test input into XTest events on the display it was handed and reads the window back as
 * pictures. The events take the server's ordinary input path, so a key goes to the focused window
 * and a button to whatever lies under the pointer: call Focus or MovePointer first. Input calls
 * end in XSync, so the server has handled the request on return, though the window's client may
 * not have.
 */
#include "x11_window_driver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vok::testing {

bool X11WindowDriver::Key(const std::string& name, bool down) {
    const KeySym symbol = XStringToKeysym(name.c_str());
    const ::KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    // An unknown name and a symbol that no key carries both end as code 0, and nothing is sent.
    if (code == 0) return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

bool X11WindowDriver::MovePointer(int x, int y) {
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // XTest moves the pointer in root coordinates: with the window's corner at (30, 30), (5, 5)
    // becomes (35, 35).
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child))
        return false;
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
    return true;
}

bool X11WindowDriver::Button(int button, bool down) {
    XTestFakeButtonEvent(display, unsigned(button), down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

bool X11WindowDriver::WheelNotch(bool up) {
    // X reports the wheel as presses of buttons 4 (up) and 5 (down).
    return Button(up ? 4 : 5, true) && Button(up ? 4 : 5, false);
}

Picture X11WindowDriver::Capture() {
    XWindowAttributes attributes{};
    Picture picture;
    if (!XGetWindowAttributes(display, window, &attributes)) return picture;
    picture.rgb = WindowPixels(display, window, attributes.width, attributes.height);
    if (!picture.rgb.empty()) {
        picture.width = attributes.width;
        picture.height = attributes.height;
    }
    return picture;
}

Picture X11WindowDriver::CaptureArea(int x, int y, int width, int height) {
    Picture picture;
    picture.rgb = WindowPixels(display, window, x, y, width, height);
    if (!picture.rgb.empty()) {
        picture.width = width;
        picture.height = height;
    }
    return picture;
}

void X11WindowDriver::Focus() {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    MovePointer(attributes.width / 2, attributes.height / 2);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

}  // namespace vok::testing

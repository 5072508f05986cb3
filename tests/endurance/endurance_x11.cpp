/*
 * Controls and observes another program's window over one X connection that the methods share.
 * FindViewer supplies the window id that callers pass back in; the window can vanish meanwhile, so
 * queries turn a failed request into an empty, zero or false result. Resize and the synthetic
 * input calls only fill Xlib's output buffer, which goes out with a flush, a sync or the next
 * query that waits for a reply. SelectTitleChanges must come before DrainTitleChanges, which
 * otherwise finds no events.
 */
#include "endurance_x11.h"

#include "x11_window_helpers.h"

#include <cstdlib>
#include <stdexcept>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vok::endurance {

namespace {

// The viewer's window may vanish between two of our requests: such a request then just
// finds nothing.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace

XSession::XSession() {
    // Must precede the other Xlib calls for Xlib's locking to work.
    XInitThreads();
    // The handler is process-wide, not per connection. Xlib's default one would end the test
    // process on the first BadWindow.
    XSetErrorHandler(IgnoreError);
    display = XOpenDisplay(nullptr);
    if (display == nullptr) throw std::runtime_error("no X display");
}

XSession::~XSession() { XCloseDisplay(display); }

unsigned long XSession::Root() const { return DefaultRootWindow(display); }

unsigned long XSession::FindViewer() const { return vok::testing::FindEngineWindow(display, Root(), true); }

bool XSession::HasWindowManager() const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), Intern(display, "_NET_SUPPORTING_WM_CHECK"), 0, 1,
                       False, XA_WINDOW, &type, &format, &count, &remaining, &data);
    // A property of another type comes back with count 0, so it does not pass as a window id.
    const bool found = data != nullptr && count == 1;
    if (data != nullptr) XFree(data);
    return found;
}

std::string XSession::Title(unsigned long window) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so at most 4096 bytes of title are read.
    if (XGetWindowProperty(display, window, Intern(display, "_NET_WM_NAME"), 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success ||
        data == nullptr)
        return "";
    std::string text(reinterpret_cast<char*>(data), format == 8 ? count : 0);
    XFree(data);
    return text;
}

bool XSession::IsMapped(unsigned long window) const {
    XWindowAttributes attributes{};
    // IsViewable also requires mapped ancestors, so a window inside an unmapped frame counts as
    // not mapped.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

long XSession::WmState(unsigned long window) const {
    const Atom wmState = Intern(display, "WM_STATE");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type, &format, &count, &remaining,
                           &data) != Success ||
        data == nullptr)
        return 0;
    // Xlib hands out format 32 items as longs, even where a long has 64 bits.
    const long state = count > 0 ? reinterpret_cast<long*>(data)[0] : 0;
    XFree(data);
    return state;
}

void XSession::Size(unsigned long window, int& width, int& height) const {
    // Zeroed so that a failed request reports 0 x 0.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    width = attributes.width;
    height = attributes.height;
}

void XSession::Resize(unsigned long window, int width, int height) const {
    XResizeWindow(display, window, unsigned(width), unsigned(height));
}

void XSession::SendToRoot(unsigned long window, const char* messageType, long first, long second) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern(display, messageType);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    // The event goes to the root with these masks because a window manager selects them there; the
    // target is named only in the event's window field.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

void XSession::Minimise(unsigned long window) const {
    XIconifyWindow(display, window, DefaultScreen(display));
    XFlush(display);
}

void XSession::Activate(unsigned long window) const {
    // Source 2: a pager or the user, which window managers obey without focus stealing checks.
    SendToRoot(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    XFlush(display);
}

void XSession::CloseThroughWindowManager(unsigned long window) const {
    // The time comes first and the source second, the reverse of _NET_ACTIVE_WINDOW.
    SendToRoot(window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
    XFlush(display);
}

void XSession::SendDeleteWindow(unsigned long window) const { vok::testing::SendDeleteWindow(display, window); }

void XSession::Focus(unsigned long window) const {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);
}

void XSession::Key(unsigned long keySym, bool down) const {
    // A keycode names a physical key, so XK_W and XK_w press the same one, without Shift.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keySym), down ? True : False, CurrentTime);
}

void XSession::Button(unsigned int button, bool down) const {
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
}

void XSession::MovePointer(int rootX, int rootY) const {
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
}

void XSession::Flush() const { XFlush(display); }

// False keeps queued events, so title changes still await draining.
void XSession::Sync() const { XSync(display, False); }

void XSession::SelectTitleChanges(unsigned long window) const {
    XSelectInput(display, window, PropertyChangeMask);
    XFlush(display);
}

void XSession::DrainTitleChanges(unsigned long window, const std::function<void(const std::string&)>& onTitle) const {
    const Atom title = Intern(display, "_NET_WM_NAME");
    XEvent event;
    // Never blocks. The title is read now, not as it was at the write: "A" then "B" written before
    // a drain give two calls with "B".
    while (XCheckTypedWindowEvent(display, window, PropertyNotify, &event))
        if (event.xproperty.atom == title && event.xproperty.state == PropertyNewValue) onTitle(Title(window));
}

long FramesInTitle(const std::string& title) {
    const std::string marker = " - FPS: ";
    const std::size_t at = title.rfind(marker);
    if (at == std::string::npos) return 0;
    // For "Demo - FPS: 57" the marker is at 4 and parsing starts at 12, giving 57; without digits
    // there the result is 0.
    return std::strtol(title.c_str() + at + marker.size(), nullptr, 10);
}

}  // namespace vok::endurance

/*
 * Finds the engine's window by class and title, reads its title, size hints and pixels, and sends
 * it requests, over a connection the caller owns. FindViewableEngineWindow searches from the root
 * with FindEngineWindow, giving it a filter built on WindowTitle. Results are copied into standard
 * types and the memory Xlib allocated for them is released here.
 */
#include "x11_window_helpers.h"

#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>

namespace vok::testing {

std::string WindowTitle(Display* display, XWindowId window) {
    XTextProperty property{};
    std::string title;
    if (XGetWMName(display, window, &property) && property.value) {
        // Copies the bytes as the property stores them, without converting from its encoding.
        title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

XWindowId FindEngineWindow(Display* display, XWindowId parent, bool descend,
                           const std::function<bool(XWindowId)>& accept) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    XWindowId found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint)) {
            const bool ours = hint.res_class != nullptr && std::strcmp(hint.res_class, "VOK_KESTRUM") == 0;
            XFree(hint.res_name);
            XFree(hint.res_class);
            // The class is tested first, so accept runs only on engine windows.
            if (ours && (!accept || accept(children[i]))) found = children[i];
        }
        // A window comes before its own children, and one that accept turned down is still
        // searched below.
        if (found == 0 && descend) found = FindEngineWindow(display, children[i], descend, accept);
    }
    if (children != nullptr) XFree(children);
    return found;
}

XWindowId FindViewableEngineWindow(Display* display, const std::string& text, TitleMatch match) {
    return FindEngineWindow(display, DefaultRootWindow(display), true, [&](XWindowId window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
        const std::size_t at = WindowTitle(display, window).find(text);
        // An absent text gives npos, never 0, so at == 0 means a true prefix. An empty text
        // matches any title.
        return match == TitleMatch::AtStart ? at == 0 : at != std::string::npos;
    });
}

void SendDeleteWindow(Display* display, XWindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

std::vector<uint32_t> WindowPixels(Display* display, XWindowId window, int width, int height) {
    return WindowPixels(display, window, 0, 0, width, height);
}

std::vector<uint32_t> WindowPixels(Display* display, XWindowId window, int left, int top, int width, int height) {
    std::vector<uint32_t> pixels;
    // The window must be viewable and the area inside it and on the screen, or the server answers
    // with a BadMatch error.
    XImage* image = XGetImage(display, window, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const auto channel = [pixel](unsigned long mask) {
                int shift = 0;
                // Moves the mask down to bit 0 and counts the steps: mask 0xFF00 gives shift 8 and
                // mask 0xFF, so pixel 0x123456 yields 0x34. A zero mask would never reach a set
                // bit, hence the first test.
                while (mask != 0 && (mask & 1) == 0) {
                    mask >>= 1;
                    ++shift;
                }
                return uint32_t((pixel >> shift) & mask);
            };
            pixels.push_back(channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

std::array<int, 4> SizeLimits(Display* display, XWindowId window) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied)) return {};
    // Without its flag a hint's fields carry no meaning, so one missing limit discards both.
    if ((hints.flags & PMinSize) == 0 || (hints.flags & PMaxSize) == 0) return {};
    return {hints.min_width, hints.min_height, hints.max_width, hints.max_height};
}

bool BindKeySym(Display* display, unsigned long keySym, unsigned long shifted) {
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    for (int code = last; code >= first; --code) {
        if (XkbKeycodeToKeysym(display, KeyCode(code), 0, 0) != NoSymbol) continue;
        // Two symbols per key code: the first is the plain one, the second the one with Shift.
        KeySym symbols[2] = {KeySym(keySym), KeySym(shifted)};
        XChangeKeyboardMapping(display, code, 2, symbols, 1);
        XSync(display, False);
        return true;
    }
    return false;
}

}  // namespace vok::testing

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "display_loss.h"
#include "kestrum/services.h"

struct _XDisplay;

namespace vok {

// The engine's window on an X server through Xlib. The window, its events and the event
// loop belong to the thread that calls Run (the main thread), on a connection of its own;
// the engine thread has a second connection for the GLX context, the title and the
// destroy request.
class Platform_X11 : public Platform {
public:
    Platform_X11();
    // Closes a connection that a failed start left open; a destroyed window is not touched.
    ~Platform_X11() override;
    Status StartApplication() override;
    Status EndApplication() override;
    Status StartThread() override;
    Status EndThread() override;
    Status OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) override;
    Status OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) override;
    Status SetTitle(const std::string& text) override;
    // Asks the window manager (EWMH's _NET_WM_STATE_FULLSCREEN); the state it sets is
    // reported from the window's property.
    Status SetFullScreen(bool fullScreen) override;
    Status SetClientSize(const Int2& clientSize, bool resizable) override;
    Status SetSyncToDisplay(bool syncToDisplay) override;
    // Asks the event loop's thread, which owns the window's events: it hides the pointer
    // with a blank cursor, and locks it with a grab confined to the window, warping it back
    // to the centre after each move and reporting the move as relative motion.
    Status SetPointerMode(bool shown, bool locked) override;
    Status EventLoop() override;
    Status PollSystemEvents() override;

    // The window's X id; 0 before OpenWindow and after the window was destroyed.
    std::uintptr_t WindowId() const { return window; }

private:
    // Event handlers take an XEvent*; X types stay out of this header.
    void HandleEvent(void* event);
    void HandleKey(void* event, bool down);
    void HandleButton(unsigned int button, bool down);
    void HandleClientMessage(void* event);
    void HandlePropertyChange(void* event);
    void HandleMotion(int x, int y);
    void ApplyPointerMode(bool shown, bool locked);
    Int2 WindowCentre() const { return {knownSize.x / 2, knownSize.y / 2}; }
    // The size hints: `clientSize` as the wanted size, and as the only size when not
    // `resizable`.
    void StoreSizeHints(void* connection, const Int2* position, const Int2& clientSize, bool resizable);
    void SetWindowProperties(const Int2& position, const Int2& clientSize, bool fullScreen);
    void StoreTitle(void* connection, const std::string& text);
    void WaitUntilMapped();

    void* display = nullptr;  // Display*; set by StartApplication, closed by EndApplication
    // The engine thread's Display*, from StartThread to EndThread; the main thread's one
    // when a second connection cannot be opened.
    void* threadDisplay = nullptr;
    // A server gone under a write ends the process with the lost display's line.
    std::optional<BrokenPipeGuard> displayPipeGuard;
    std::optional<BrokenPipeGuard> threadPipeGuard;
    std::uintptr_t window = 0;
    unsigned long colormap = 0;
    // Atoms, interned by StartApplication.
    unsigned long wmProtocols = 0;
    unsigned long wmDeleteWindow = 0;
    unsigned long destroyRequest = 0;
    unsigned long netWmName = 0;
    unsigned long utf8String = 0;
    unsigned long netWmState = 0;
    unsigned long netWmStateFullScreen = 0;
    unsigned long pointerRequest = 0;
    // The process's X I/O error handler before ours, put back at the end.
    int (*previousIoErrorHandler)(_XDisplay*) = nullptr;
    // Main thread only.
    unsigned int numLockMask = 0;
    Int2 knownSize{0, 0};
    bool pointerLocked = false;
    unsigned long blankCursor = 0;
    bool destroyRequested = false;
    bool windowDestroyed = false;
};

}  // namespace vok

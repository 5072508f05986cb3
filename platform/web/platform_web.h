#pragma once

#include <atomic>
#include <string>

#include "kestrum/services.h"
#include "web_events.h"

namespace vok {

// The engine's window in the browser: the page's canvas (Renderer_WebGL's
// kWebCanvasSelector), its keyboard, mouse, wheel, focus and size events, and the page
// title as the window title.
//
// The program's main() runs on a worker (the build links with PROXY_TO_PTHREAD), which
// takes the part of the desktop's main thread: Run opens the window there, and the event
// loop there waits for the events that the page's main thread queues and feeds them to
// the engine. The page's main thread itself never waits on the program.
class Platform_Web : public Platform {
public:
    Status StartApplication() override;
    Status EndApplication() override;
    Status StartThread() override;
    Status EndThread() override;
    Status OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) override;
    Status OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) override;
    Status SetTitle(const std::string& text) override;
    // The Fullscreen API on the canvas; the page reports what the browser granted.
    Status SetFullScreen(bool fullScreen) override;
    // The canvas's size in CSS pixels; a page's canvas is never resized by the user.
    Status SetClientSize(const Int2& clientSize, bool resizable) override;
    // Frames follow the page's animation frames whatever the choice.
    Status SetSyncToDisplay(bool syncToDisplay) override;
    // The canvas's cursor, and the Pointer Lock API (granted at once in answer to the
    // user, else at the next click).
    Status SetPointerMode(bool shown, bool locked) override;
    Status EventLoop() override;
    Status PollSystemEvents() override;

private:
    void Handle(const WebEvent& event);

    WebEventQueue queue;
    bool canvasOpen = false;
    // Set by EndThread once the device is closed: the event loop then returns.
    std::atomic<bool> threadEnded{false};
};

}  // namespace vok

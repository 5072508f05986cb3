#pragma once

#include <string>

#include "kestrum/services.h"
#include "windows_include.h"

namespace vok {

// The window procedure of every window of the class "VOK_KESTRUM": hands the window's
// messages to the engine that engineForPlatform points at.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The Win32 window and its message loop. The window belongs to the main thread; the
// renderer's device is opened and closed on the engine thread.
class Platform_Windows : public Platform {
public:
    ~Platform_Windows() override = default;
    Status StartApplication() override;
    Status EndApplication() override;
    Status StartThread() override;
    Status EndThread() override;
    Status OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) override;
    Status OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) override;
    Status SetTitle(const std::string& text) override;
    // A borderless window over its monitor, and back to the frame and place it had.
    Status SetFullScreen(bool fullScreen) override;
    Status SetClientSize(const Int2& clientSize, bool resizable) override;
    Status SetSyncToDisplay(bool syncToDisplay) override;
    Status EventLoop() override;
    Status PollSystemEvents() override;

    HWND window = nullptr;

private:
    // Engine thread: the window's style and frame before it covered the monitor.
    bool coversMonitor = false;
    LONG_PTR windowedStyle = 0;
    RECT windowedFrame{};
};

}  // namespace vok

#pragma once

#include <string>

#include "kestrum/services.h"
#include "windows_include.h"

namespace vok {

// The window procedure of every window of the class "VOK_KESTRUM": hands the window's
// messages to the engine that engineForPlatform points at.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Posted to the window by SetPointerMode: wParam holds kPointerShown and kPointerLocked.
constexpr UINT kPointerModeMessage = WM_APP + 1;
constexpr WPARAM kPointerShown = 1;
constexpr WPARAM kPointerLocked = 2;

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
    // Handed to the window's thread (kPointerModeMessage): a hidden pointer has no cursor
    // over the client area; a locked one is clipped to it and read as raw input.
    Status SetPointerMode(bool shown, bool locked) override;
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

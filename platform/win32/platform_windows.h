#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "kestrum/services.h"

namespace vok {

// The window procedure of every window of the class "VOK_KESTRUM": hands the window's
// messages to the engine that engineForPlatform points at.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// UTF-8 to UTF-16, as the wide Win32 calls take text.
std::wstring WidenUtf8(const std::string& text);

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
    Status EventLoop() override;
    Status PollSystemEvents() override;

    HWND window = nullptr;
};

}  // namespace vok

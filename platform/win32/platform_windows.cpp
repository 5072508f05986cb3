/*
 * Runs the engine's window on Win32: it creates the window, changes its title, size, style and
 * pointer mode on request, and pumps its messages. OpenWindow has to come first, since the other
 * calls work on the handle it stores, and EventLoop must run on the thread that called it, because
 * Windows queues a window's messages for the thread that created it. Input and size changes do not
 * pass through this class: DispatchMessageW hands them to WindowProc, which feeds the engine.
 * EndThread starts the shutdown that finally ends EventLoop.
 */
#include "platform_windows.h"

#include <vector>

#include "key_map.h"
#include "utf16.h"
#include "kestrum/errors.h"
#include "kestrum/kestrum.h"

namespace vok {

namespace {

constexpr wchar_t WindowClassName[] = L"VOK_KESTRUM";

void RegisterWindowClass(HINSTANCE module) {
    WNDCLASSW windowClass{};
    // CS_OWNDC gives the window a device context of its own, which keeps its pixel format and
    // settings between uses, as OpenGL drawing needs.
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = module;
    // IDI_APPLICATION and IDC_ARROW, as wide resource names.
    windowClass.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.lpszClassName = WindowClassName;
    // Registering again fails harmlessly: the class registered first is used.
    RegisterClassW(&windowClass);
}

}  // namespace

Status Platform_Windows::StartApplication() { return Status::Succeeded; }
Status Platform_Windows::EndApplication() { return Status::Succeeded; }
Status Platform_Windows::StartThread() { return Status::Succeeded; }

Status Platform_Windows::EndThread() {
    // The GL context is deleted on the thread where it is current, before the window goes.
    CloseRendererDevice();
    // Windows lets only the creating thread destroy a window, so the request is posted. WindowProc
    // then runs Destroy on the window's thread, and the quit message posted there ends EventLoop.
    PostMessageW(window, WM_DESTROY, 0, 0);
    return Status::Succeeded;
}

Status Platform_Windows::OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) {
    NativeWindow native;
    native.window = reinterpret_cast<std::uintptr_t>(window);
    return OpenRendererDevice({native}, fullScreen, syncToDisplay, viewOrigin, viewExtent);
}

Status Platform_Windows::OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    RegisterWindowClass(module);

    DWORD exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE;
    // Where the window goes when it leaves full screen.
    coversMonitor = fullScreen;
    windowedStyle = LONG_PTR(style);
    windowedFrame = RECT{0, 0, clientSize.x, clientSize.y};
    AdjustWindowRectEx(&windowedFrame, style, FALSE, exStyle);
    // Moves the outer corner to `position`. If the borders make the frame {-8, -31, 648, 488} for
    // a 640 x 480 client area, a position of (100, 100) shifts it by (108, 131) to {100, 100, 756,
    // 619}.
    OffsetRect(&windowedFrame, position.x - windowedFrame.left, position.y - windowedFrame.top);
    if (fullScreen) {
        exStyle = 0;
        style = WS_POPUP | WS_VISIBLE;
        // `window` is still null here, so this is the monitor nearest to no window.
        const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info{};
        // GetMonitorInfoW fails unless the structure states its own size.
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(monitor, &info)) {
            ReportError(ErrorCode::MonitorUnknown,
                        "cannot read the monitor's size for full screen; run windowed (Configure's fullScreen false)");
            return Status::Failed;
        }
        clientSize = {info.rcMonitor.right, info.rcMonitor.bottom};
        position = {0, 0};
    }

    RECT frame{0, 0, clientSize.x, clientSize.y};
    // CreateWindowExW takes the outer size, so the borders are added to the client size here. A
    // full-screen popup has no borders and keeps the monitor's size.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    window = CreateWindowExW(exStyle, WindowClassName, L"", style, position.x, position.y, frame.right - frame.left,
                             frame.bottom - frame.top, nullptr, nullptr, module, this);
    if (window == nullptr) {
        ReportError(ErrorCode::WindowNotCreated, "cannot create the window (Windows error " +
                                                     std::to_string(GetLastError()) +
                                                     "); check the canvas and pixel sizes given to Configure");
        return Status::Failed;
    }
    FillKeyMap();
    // Typed text comes from WM_CHAR, which TranslateMessage makes of the key messages.
    engineForPlatform->FeedText("");
    return Status::Succeeded;
}

Status Platform_Windows::SetTitle(const std::string& text) {
    // Sent to the window's thread: returns once the main thread's message loop has run it.
    SetWindowTextW(window, WidenUtf8(text).c_str());
    return Status::Succeeded;
}

Status Platform_Windows::SetFullScreen(bool fullScreen) {
    if (window == nullptr) return Status::Failed;
    // Besides saving work, this protects the saved frame: entering full screen twice would store
    // the popup's style and monitor-sized rectangle as the windowed ones.
    if (fullScreen == coversMonitor) return Status::Succeeded;
    if (fullScreen) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return Status::Failed;
        windowedStyle = GetWindowLongPtrW(window, GWL_STYLE);
        GetWindowRect(window, &windowedFrame);
        SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(WS_POPUP | WS_VISIBLE));
        const RECT& area = info.rcMonitor;
        // Windows caches the frame's measurements, so a style set by SetWindowLongPtrW takes full
        // effect only after a SetWindowPos with SWP_FRAMECHANGED.
        SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        SetWindowLongPtrW(window, GWL_STYLE, windowedStyle);
        const RECT& frame = windowedFrame;
        SetWindowPos(window, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_FRAMECHANGED | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    coversMonitor = fullScreen;
    engineForPlatform->FeedFullScreen(fullScreen);
    return Status::Succeeded;
}

Status Platform_Windows::SetClientSize(const Int2& clientSize, bool resizable) {
    if (window == nullptr || clientSize.x <= 0 || clientSize.y <= 0) return Status::Failed;
    const LONG_PTR sizing = WS_THICKFRAME | WS_MAXIMIZEBOX;
    // While the window covers the monitor its live style is the popup's, so the borders are
    // measured with the saved windowed style instead.
    LONG_PTR style = coversMonitor ? windowedStyle : GetWindowLongPtrW(window, GWL_STYLE);
    style = resizable ? (style | sizing) : (style & ~sizing);
    RECT frame{0, 0, clientSize.x, clientSize.y};
    AdjustWindowRectEx(&frame, DWORD(style), FALSE, DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    if (coversMonitor) {
        // Applied when the window leaves full screen.
        windowedStyle = style;
        // Only the size changes; the saved top-left corner stays, so the window returns to its old
        // place.
        windowedFrame.right = windowedFrame.left + (frame.right - frame.left);
        windowedFrame.bottom = windowedFrame.top + (frame.bottom - frame.top);
        return Status::Succeeded;
    }
    SetWindowLongPtrW(window, GWL_STYLE, style);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    return Status::Succeeded;
}

Status Platform_Windows::SetSyncToDisplay(bool syncToDisplay) {
    SetRendererSync(syncToDisplay);
    return Status::Succeeded;
}

Status Platform_Windows::SetPointerMode(bool shown, bool locked) {
    if (window == nullptr) return Status::Failed;
    // The cursor and raw input are handled on the window's thread, so success means only that the
    // request was posted. Shown and locked together travel as 1 | 2 = 3.
    PostMessageW(window, kPointerModeMessage, (shown ? kPointerShown : 0) | (locked ? kPointerLocked : 0), 0);
    return Status::Succeeded;
}

Status Platform_Windows::EventLoop() {
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop
    // on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return Status::Succeeded;
}

Status Platform_Windows::PollSystemEvents() { return Status::Succeeded; }

}  // namespace vok

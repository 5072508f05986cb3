#include <string>

#include "kestrum/kestrum.h"
#include "key_map.h"
#include "platform_windows.h"

namespace vok {

namespace {

// Bits 0-15 and 16-31 of a message parameter, unsigned or as signed 16-bit values.
int32_t LowWord(LPARAM value) { return int32_t(uint16_t(uint64_t(value) & 0xFFFFu)); }
int32_t HighWord(LPARAM value) { return int32_t(uint16_t((uint64_t(value) >> 16) & 0xFFFFu)); }
int32_t SignedLowWord(LPARAM value) { return int32_t(int16_t(uint16_t(uint64_t(value) & 0xFFFFu))); }
int32_t SignedHighWord(uint64_t value) { return int32_t(int16_t(uint16_t((value >> 16) & 0xFFFFu))); }

void LoseFocus(Kestrum& engine) {
    engine.FeedWindowFocus(false);
    // Keys held while the focus goes elsewhere would never see their release.
    engine.ReleaseAllInputs();
}

// The pointer mode of the window, kept as a window property: the window's thread reads it
// for each cursor and raw input message.
constexpr wchar_t kPointerModeProperty[] = L"VOK_KESTRUM_POINTER";

WPARAM PointerMode(HWND window) {
    return WPARAM(reinterpret_cast<uintptr_t>(GetPropW(window, kPointerModeProperty))) ^ kPointerShown;
}

// The client area in screen coordinates: where a locked pointer is held.
void ClipToClientArea(HWND window) {
    RECT area{};
    GetClientRect(window, &area);
    POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
    MapWindowPoints(window, nullptr, corners, 2);
    const RECT clip{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    ClipCursor(&clip);
}

void ApplyPointerMode(HWND window, WPARAM mode, Kestrum& engine) {
    const bool wasLocked = (PointerMode(window) & kPointerLocked) != 0;
    const bool locked = (mode & kPointerLocked) != 0;
    // Stored inverted, so that a window without the property shows a free pointer.
    SetPropW(window, kPointerModeProperty, reinterpret_cast<HANDLE>(uintptr_t(mode ^ kPointerShown)));
    if (locked != wasLocked) {
        RAWINPUTDEVICE mouse{};
        mouse.usUsagePage = 0x01;  // generic desktop
        mouse.usUsage = 0x02;      // mouse
        mouse.dwFlags = locked ? 0 : RIDEV_REMOVE;
        mouse.hwndTarget = locked ? window : nullptr;
        RegisterRawInputDevices(&mouse, 1, sizeof(mouse));
        if (locked) ClipToClientArea(window);
        else ClipCursor(nullptr);
    }
    SetCursor((mode & kPointerShown) != 0 && !locked ? LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)) : nullptr);
    engine.FeedPointerLock(locked);
}

// A locked pointer's relative motion, in the mouse's units (window pixels without
// acceleration).
void ReadRawMotion(LPARAM handle, Kestrum& engine) {
    RAWINPUT input{};
    UINT size = sizeof(input);
    if (GetRawInputData(reinterpret_cast<HRAWINPUT>(handle), RID_INPUT, &input, &size, sizeof(RAWINPUTHEADER)) ==
        UINT(-1))
        return;
    if (input.header.dwType != RIM_TYPEMOUSE || (input.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0) return;
    if (input.data.mouse.lLastX != 0 || input.data.mouse.lLastY != 0)
        engine.FeedPointerDelta(int32_t(input.data.mouse.lLastX), int32_t(input.data.mouse.lLastY));
}

bool HidesCursor(HWND window, LPARAM hitTest) {
    const WPARAM mode = PointerMode(window);
    return LowWord(hitTest) == HTCLIENT && ((mode & kPointerShown) == 0 || (mode & kPointerLocked) != 0);
}

// A character from WM_CHAR, UTF-16: a surrogate pair comes as two messages, the high half
// first, kept in a window property until the low half completes the character.
constexpr wchar_t kHighSurrogateProperty[] = L"VOK_KESTRUM_HIGH_SURROGATE";


void FeedCharacter(HWND window, WPARAM unit, Kestrum& engine) {
    const uint32_t half = uint32_t(unit & 0xFFFF);
    if (half >= 0xD800 && half <= 0xDBFF) {
        SetPropW(window, kHighSurrogateProperty, reinterpret_cast<HANDLE>(uintptr_t(half)));
        return;
    }
    const uint32_t high = uint32_t(reinterpret_cast<uintptr_t>(RemovePropW(window, kHighSurrogateProperty)));
    if (half >= 0xDC00 && half <= 0xDFFF) {
        if (high != 0) engine.FeedText(Utf8FromCodePoint(0x10000 + ((high - 0xD800) << 10) + (half - 0xDC00)));
        return;
    }
    engine.FeedText(Utf8FromCodePoint(half));
}

void Destroy(HWND window) {
    RemovePropW(window, kHighSurrogateProperty);
    RemovePropW(window, kPointerModeProperty);
    ClipCursor(nullptr);
    PostQuitMessage(0);
    // Destroying sends WM_DESTROY once more, which repeats these two harmlessly.
    DestroyWindow(window);
}

}  // namespace

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Set before any window exists; only the messages below use it.
    Kestrum* engine = engineForPlatform;
    switch (message) {
    case WM_DESTROY: Destroy(window); return 0;
    case WM_SIZE:
        engine->ApplyWindowSize(LowWord(lParam), HighWord(lParam));
        if ((PointerMode(window) & kPointerLocked) != 0) ClipToClientArea(window);
        return 0;
    case kPointerModeMessage: ApplyPointerMode(window, wParam, *engine); return 0;
    case WM_INPUT:
        if ((PointerMode(window) & kPointerLocked) != 0) ReadRawMotion(lParam, *engine);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETCURSOR:
        if (!HidesCursor(window, lParam)) return DefWindowProcW(window, message, wParam, lParam);
        SetCursor(nullptr);
        return TRUE;
    case WM_SETFOCUS: engine->FeedWindowFocus(true); return 0;
    case WM_KILLFOCUS: LoseFocus(*engine); return 0;
    case WM_CLOSE: engine->RequestStop(); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: engine->FeedKey(LookUpKey(SidedVirtualKey(wParam, uint64_t(lParam))), true); return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: engine->FeedKey(LookUpKey(SidedVirtualKey(wParam, uint64_t(lParam))), false); return 0;
    case WM_MOUSEMOVE:
        // A locked pointer's motion comes as raw input.
        if ((PointerMode(window) & kPointerLocked) == 0)
            engine->FeedPointerMove(SignedLowWord(lParam), SignedHighWord(uint64_t(lParam)));
        return 0;
    case WM_LBUTTONDOWN: engine->FeedMouseButton(MouseLeft, true); return 0;
    case WM_LBUTTONUP: engine->FeedMouseButton(MouseLeft, false); return 0;
    case WM_RBUTTONDOWN: engine->FeedMouseButton(MouseRight, true); return 0;
    case WM_RBUTTONUP: engine->FeedMouseButton(MouseRight, false); return 0;
    case WM_MBUTTONDOWN: engine->FeedMouseButton(MouseMiddle, true); return 0;
    case WM_MBUTTONUP: engine->FeedMouseButton(MouseMiddle, false); return 0;
    // Control characters (Enter, Backspace, Ctrl+letter) are the keys' business.
    case WM_CHAR: FeedCharacter(window, wParam, *engine); return 0;
    case WM_MOUSEWHEEL: engine->FeedWheel(SignedHighWord(wParam)); return 0;
    case WM_MOUSELEAVE: engine->FeedPointerLeave(); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace vok

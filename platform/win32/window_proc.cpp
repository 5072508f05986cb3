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

void Destroy(HWND window) {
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
    case WM_SIZE: engine->ApplyWindowSize(LowWord(lParam), HighWord(lParam)); return 0;
    case WM_SETFOCUS: engine->FeedWindowFocus(true); return 0;
    case WM_KILLFOCUS: LoseFocus(*engine); return 0;
    case WM_CLOSE: engine->RequestStop(); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: engine->FeedKey(LookUpKey(SidedVirtualKey(wParam, uint64_t(lParam))), true); return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: engine->FeedKey(LookUpKey(SidedVirtualKey(wParam, uint64_t(lParam))), false); return 0;
    case WM_MOUSEMOVE: engine->FeedPointerMove(SignedLowWord(lParam), SignedHighWord(uint64_t(lParam))); return 0;
    case WM_LBUTTONDOWN: engine->FeedMouseButton(MouseLeft, true); return 0;
    case WM_LBUTTONUP: engine->FeedMouseButton(MouseLeft, false); return 0;
    case WM_RBUTTONDOWN: engine->FeedMouseButton(MouseRight, true); return 0;
    case WM_RBUTTONUP: engine->FeedMouseButton(MouseRight, false); return 0;
    case WM_MBUTTONDOWN: engine->FeedMouseButton(MouseMiddle, true); return 0;
    case WM_MBUTTONUP: engine->FeedMouseButton(MouseMiddle, false); return 0;
    case WM_MOUSEWHEEL: engine->FeedWheel(SignedHighWord(wParam)); return 0;
    case WM_MOUSELEAVE: engine->FeedPointerLeave(); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace vok

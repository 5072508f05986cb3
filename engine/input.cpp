/*
 * Turns window events into input state that stays fixed for a whole frame. The Feed functions
 * record events as they arrive: key levels, press counts and wheel steps in atomics, pointer and
 * text data in pending fields under Input's lock. Once a frame, StepFrame calls DeriveInputStates,
 * which moves all of this into the values the getters return and latches the window geometry with
 * it. View holds that geometry and maps client positions to canvas pixels, so its live fields are
 * read and written under the same lock.
 */
#include "kestrum/kestrum.h"

#include <cmath>

namespace vok {

namespace state {

namespace {

// One axis of the client-to-canvas mapping.
int32_t MapAxis(int32_t v, int32_t origin, int32_t client, int32_t canvas) {
    // The client size less the border on both sides, which is the width of the view. With a client
    // of 800, an origin of 100 and a canvas of 320, v = 400 gives 300 / 600 * 320 = 160.
    const int64_t divisor = int64_t(client) - 2 * int64_t(origin);
    int32_t p = 0;
    if (divisor != 0) p = TruncateToInt(float(int64_t(v) - origin) / float(divisor) * float(canvas));
    // The upper bound comes first, so that a canvas of size 0 ends at 0 and not at -1.
    if (p >= canvas) p = canvas - 1;
    if (p < 0) p = 0;
    return p;
}

// One key's or button's frame state from its level now and at the previous frame. With
// `keep`, `presses` (the presses since the previous frame) turn a press and release between
// two frames into a frame down and a frame up; a held key released and pressed again in
// between stays held.
void Derive(bool now, bool& before, ButtonState& state, std::atomic<uint32_t>& presses, bool& tapShown, bool keep) {
    // The previous frame showed a short press as down, so this one must show it as up, even if the
    // key is down again by now. In that case the next frame shows the new press.
    if (tapShown) {
        // The short press's release: the presses since stay counted for the next frame.
        now = false;
        tapShown = false;
    } else {
        // Taken even when `keep` is off, so that old presses don't surface as a tap once it is
        // turned on. Three quick taps between two frames count as one.
        const uint32_t pressed = presses.exchange(0);
        if (keep && pressed > 0 && !now && !before) {
            now = true;
            tapShown = true;
        }
    }
    state.wentDown = false;
    state.wentUp = false;
    if (now != before) {
        if (now) {
            state.wentDown = !state.isDown;
            state.isDown = true;
        } else {
            state.wentUp = true;
            state.isDown = false;
        }
    }
    // Holds the level shown, not the real one: after a short press it is true, and the release in
    // the next frame then counts as a change.
    before = now;
}

}  // namespace

// Configure calls this before it checks the sizes, so the products are formed in 64 bits, where
// they can't overflow.
void View::SetCanvas(Int2 canvas, Int2 scale) {
    canvasSize = canvas;
    canvasSizeInverse = {1.0f / float(canvas.x), 1.0f / float(canvas.y)};
    pixelScale = scale;
    clientSize = {int32_t(int64_t(canvas.x) * scale.x), int32_t(int64_t(canvas.y) * scale.y)};
}

// The largest view with the canvas's proportions that fits the given client area, or, with
// wholePixels, the largest whole multiple of the canvas on each axis.
Int2 View::FitExtent(int32_t width, int32_t height) const {
    const float aspect = float(int64_t(pixelScale.x) * canvasSize.x) / float(int64_t(pixelScale.y) * canvasSize.y);
    if (wholePixels) {
        // The integer division drops the remainder: a width of 1000 for a canvas of 320 gives 3 *
        // 320 = 960, and a width of 300 gives 0.
        return {canvasSize.x > 0 ? (width / canvasSize.x) * canvasSize.x : 0,
                canvasSize.y > 0 ? (height / canvasSize.y) * canvasSize.y : 0};
    }
    // Tries the full width first and falls back to the full height. A 320 x 240 canvas with square
    // pixels in a 1000 x 600 window would need a height of 750, so it gets 800 x 600.
    Int2 extent{width, TruncateToInt(float(width) / aspect)};
    if (extent.y > height) extent = {TruncateToInt(float(height) * aspect), height};
    return extent;
}

void View::StoreWindow(Int2 client, Int2 extent) {
    clientSize = client;
    viewExtent = extent;
    viewOrigin = {int32_t((int64_t(client.x) - extent.x) / 2), int32_t((int64_t(client.y) - extent.y) / 2)};
}

// Reads the live geometry, so the caller must hold Input's lock. A position over the border gives
// the nearest canvas edge.
Int2 View::ClientToCanvas(Int2 client) const {
    return {MapAxis(client.x, viewOrigin.x, clientSize.x, canvasSize.x),
            MapAxis(client.y, viewOrigin.y, clientSize.y, canvasSize.y)};
}

// Copies the geometry for the frame, so that a resize halfway through doesn't affect drawing.
// Callers hold Input's lock.
void View::Latch() {
    frameViewOrigin = viewOrigin;
    frameViewExtent = viewExtent;
    frameClientHeight = clientSize.y;
    frameClientWidth = clientSize.x;
}

// Measures y from the bottom of the client area: a height of 600, a top border of 50 and a view
// height of 480 give 70.
Int2 View::RendererOrigin() const {
    return {frameViewOrigin.x, int32_t(int64_t(frameClientHeight) - frameViewOrigin.y - frameViewExtent.y)};
}

void Input::FeedKey(KeyCode key, bool down) {
    const std::size_t k = static_cast<uint8_t>(key);
    // A repeated press of a held key is no new press.
    if (!keyDownNow[k].exchange(down) && down) keyPresses[k].fetch_add(1);
    // Shift, Control and Alt are down while either of their keys is.
    const struct {
        KeyCode left, right, either;
    } pairs[] = {{KeyCode::LeftShift, KeyCode::RightShift, KeyCode::Shift},
                 {KeyCode::LeftControl, KeyCode::RightControl, KeyCode::Control},
                 {KeyCode::LeftAlt, KeyCode::RightAlt, KeyCode::Alt}};
    // The nested call goes one level deep, as the combined key is in no pair's left or right.
    // Releasing one Shift while the other is held feeds "down" again, which counts as no new
    // press.
    for (const auto& pair : pairs) {
        if (key != pair.left && key != pair.right) continue;
        const bool either = keyDownNow[static_cast<uint8_t>(pair.left)].load() ||
                            keyDownNow[static_cast<uint8_t>(pair.right)].load();
        FeedKey(pair.either, either);
    }
}

void Input::FeedMouseButton(int32_t button, bool down) {
    if (button < 0 || button >= int32_t(mouseDownNow.size())) return;
    const std::size_t b = std::size_t(button);
    if (!mouseDownNow[b].exchange(down) && down) mousePresses[b].fetch_add(1);
}

void Input::FeedPointerMove(Int2 client, const View& view) {
    std::lock_guard<std::mutex> guard(lock);
    // Moves add up until the next frame: from 10 to 14 and back to 11 gives 1. The first move
    // after a leave only sets the starting point.
    if (pointerPlaced)
        pointerDeltaPending = {pointerDeltaPending.x + (client.x - pointerClientPos.x),
                               pointerDeltaPending.y + (client.y - pointerClientPos.y)};
    pointerPlaced = true;
    pointerClientPos = client;
    pointerOverWindow.store(true);
    pointerPosPending = view.ClientToCanvas(client);
}

void Input::FeedPointerLeave() {
    pointerOverWindow.store(false);
    // Where it comes back in is no movement.
    std::lock_guard<std::mutex> guard(lock);
    pointerPlaced = false;
}

void Input::FeedText(const std::string& utf8) {
    reportsText.store(true);
    std::lock_guard<std::mutex> guard(lock);
    // The cast matters where char is signed: bytes of multi-byte characters are 0x80 or more and
    // would otherwise compare as negative and be dropped with the control characters.
    for (const char c : utf8)
        if (uint8_t(c) >= 0x20 && c != 0x7F) typedPending.push_back(c);
}

// Adds to the same sum as pointer moves but leaves the position alone.
void Input::FeedPointerDelta(Int2 delta) {
    std::lock_guard<std::mutex> guard(lock);
    pointerDeltaPending = {pointerDeltaPending.x + delta.x, pointerDeltaPending.y + delta.y};
}
void Input::FeedWheel(int32_t delta) { wheelDeltaPending.fetch_add(delta); }
void Input::FeedWindowFocus(bool focused) { windowFocused.store(focused); }

// Clears only the levels, so the next Derive reports held keys as released. Presses already
// counted remain.
void Input::ReleaseAll() {
    for (auto& key : keyDownNow) key.store(false);
    for (auto& button : mouseDownNow) button.store(false);
}

// Must run once per frame: a second call would replace the wheel, movement and text with whatever
// came in since the first.
void Input::Derive(View& view) {
    const bool keep = keepShortPresses.load();
    for (std::size_t i = 0; i < keyDownNow.size(); ++i)
        state::Derive(keyDownNow[i].load(), keyDownBefore[i], keyStates[i], keyPresses[i], keyTapShown[i], keep);
    for (std::size_t i = 0; i < mouseDownNow.size(); ++i)
        state::Derive(mouseDownNow[i].load(), mouseDownBefore[i], mouseStates[i], mousePresses[i], mouseTapShown[i],
                      keep);

    wheelDelta = wheelDeltaPending.exchange(0);
    std::lock_guard<std::mutex> guard(lock);
    pointerPos = pointerPosPending;
    pointerDelta = pointerDeltaPending;
    pointerDeltaPending = {0, 0};
    // The frame gets the pending text, and the previous frame's text, now on the pending side, is
    // thrown away.
    typed.swap(typedPending);
    typedPending.clear();
    view.Latch();
}

// For the later fixed steps of one frame: what happened once is cleared, while isDown and the
// pointer position stay.
void Input::ClearTransitions() {
    for (ButtonState& state : keyStates) state.wentDown = state.wentUp = false;
    for (ButtonState& state : mouseStates) state.wentDown = state.wentUp = false;
    wheelDelta = 0;
    pointerDelta = {0, 0};
    typed.clear();
}

ButtonState Input::MouseButton(int32_t button) const {
    if (button < 0 || button >= int32_t(mouseStates.size())) return {};
    return mouseStates[std::size_t(button)];
}

}  // namespace state

void Kestrum::FeedKey(KeyCode key, bool down) { input.FeedKey(key, down); }
void Kestrum::FeedMouseButton(int32_t button, bool down) { input.FeedMouseButton(button, down); }
void Kestrum::FeedPointerMove(int32_t x, int32_t y) { input.FeedPointerMove({x, y}, view); }
void Kestrum::FeedPointerLeave() { input.FeedPointerLeave(); }
void Kestrum::FeedWheel(int32_t delta) { input.FeedWheel(delta); }
void Kestrum::FeedWindowFocus(bool focused) { input.FeedWindowFocus(focused); }
void Kestrum::ReleaseAllInputs() { input.ReleaseAll(); }
void Kestrum::KeepShortPresses(bool keep) { input.keepShortPresses.store(keep); }

namespace {
// Zero switches the frame limit or fixed step off in the clock, so negative, infinite and NaN
// values do that too.
float PositiveOrZero(float value) { return std::isfinite(value) && value > 0.0f ? value : 0.0f; }
}  // namespace

void Kestrum::SetFrameRateLimit(float hz) { clock.frameRateLimit.store(PositiveOrZero(hz)); }
float Kestrum::FrameRateLimit() const { return clock.frameRateLimit.load(); }
void Kestrum::SetFixedTimeStep(float seconds) { clock.fixedStep.store(PositiveOrZero(seconds)); }
float Kestrum::FixedTimeStep() const { return clock.fixedStep.load(); }
bool Kestrum::KeepsShortPresses() const { return input.keepShortPresses.load(); }

void Kestrum::ApplyWindowSize(int32_t width, int32_t height) {
    // Under the lock: SetWindowScale may change the pixel aspect from another thread.
    std::lock_guard<std::mutex> lock(input.lock);
    view.StoreWindow({width, height}, view.FitExtent(width, height));
}

void Kestrum::DeriveInputStates() { input.Derive(view); }
Int2 Kestrum::RendererViewOrigin() const { return view.RendererOrigin(); }
ButtonState Kestrum::KeyState(KeyCode key) const { return input.Key(key); }
ButtonState Kestrum::MouseButtonState(int32_t button) const { return input.MouseButton(button); }
Int2 Kestrum::PointerPosition() const { return input.pointerPos; }

Int2 Kestrum::PointerClientPosition() const {
    std::lock_guard<std::mutex> lock(input.lock);
    return input.pointerClientPos;
}

int32_t Kestrum::WheelDelta() const { return input.wheelDelta; }
Int2 Kestrum::PointerDelta() const { return input.pointerDelta; }
// The reference shows new contents after the next Derive or ClearTransitions; copy the text to
// keep it longer.
const std::string& Kestrum::TypedText() const { return input.typed; }
void Kestrum::FeedText(const std::string& utf8) { input.FeedText(utf8); }
void Kestrum::FeedPointerDelta(int32_t dx, int32_t dy) { input.FeedPointerDelta({dx, dy}); }
bool Kestrum::IsWindowFocused() const { return input.windowFocused.load(); }
bool Kestrum::IsPointerOverWindow() const { return input.pointerOverWindow.load(); }
int32_t Kestrum::CanvasWidth() const { return view.canvasSize.x; }
int32_t Kestrum::CanvasHeight() const { return view.canvasSize.y; }
uint32_t Kestrum::FramesLastSecond() const { return clock.framesLastSecond; }

// The size latched for this frame, whereas ViewRectangle reads the live values under the lock.
Int2 Kestrum::WindowSize() const { return {view.frameClientWidth, view.frameClientHeight}; }

void Kestrum::ViewRectangle(Int2& origin, Int2& extent) const {
    std::lock_guard<std::mutex> lock(input.lock);
    origin = view.viewOrigin;
    extent = view.viewExtent;
}

// Gives an empty string for surrogates and for values above 0x10FFFF. As an example, 0xE9 becomes
// the two bytes 0xC3 0xA9.
std::string Utf8FromCodePoint(uint32_t code) {
    std::string text;
    if (code < 0x80) {
        text.push_back(char(code));
    } else if (code < 0x800) {
        text.push_back(char(0xC0 | (code >> 6)));
        text.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        if (code >= 0xD800 && code <= 0xDFFF) return text;
        text.push_back(char(0xE0 | (code >> 12)));
        text.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x110000) {
        text.push_back(char(0xF0 | (code >> 18)));
        text.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(char(0x80 | (code & 0x3F)));
    }
    return text;
}

}  // namespace vok

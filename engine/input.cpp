#include "kestrum/kestrum.h"

namespace vok {

void Kestrum::FeedKey(KeyCode key, bool down) { keyDownNow[static_cast<uint8_t>(key)].store(down); }

void Kestrum::FeedMouseButton(int32_t button, bool down) {
    if (button < 0 || button >= int32_t(mouseDownNow.size())) return;
    mouseDownNow[std::size_t(button)].store(down);
}

namespace {

// One axis of the client-to-canvas mapping.
int32_t MapAxis(int32_t v, int32_t origin, int32_t client, int32_t canvas) {
    const int64_t divisor = int64_t(client) - 2 * int64_t(origin);
    int32_t p = 0;
    if (divisor != 0) p = TruncateToInt(float(int64_t(v) - origin) / float(divisor) * float(canvas));
    if (p >= canvas) p = canvas - 1;
    if (p < 0) p = 0;
    return p;
}

}  // namespace

void Kestrum::FeedPointerMove(int32_t x, int32_t y) {
    std::lock_guard<std::mutex> lock(inputLock);
    pointerClientPos = {x, y};
    pointerOverWindow.store(true);
    pointerPosPending = {MapAxis(x, viewOrigin.x, clientSize.x, canvasSize.x),
                         MapAxis(y, viewOrigin.y, clientSize.y, canvasSize.y)};
}

void Kestrum::FeedPointerLeave() { pointerOverWindow.store(false); }
void Kestrum::FeedWheel(int32_t delta) { wheelDeltaPending.fetch_add(delta); }
void Kestrum::FeedWindowFocus(bool focused) { windowFocused.store(focused); }

void Kestrum::ReleaseAllInputs() {
    for (auto& key : keyDownNow) key.store(false);
    for (auto& button : mouseDownNow) button.store(false);
}

void Kestrum::ApplyWindowSize(int32_t width, int32_t height) {
    const float aspect = float(int64_t(pixelScale.x) * canvasSize.x) / float(int64_t(pixelScale.y) * canvasSize.y);
    Int2 extent;
    if (wholePixelScaling) {
        extent = {canvasSize.x > 0 ? (width / canvasSize.x) * canvasSize.x : 0,
                  canvasSize.y > 0 ? (height / canvasSize.y) * canvasSize.y : 0};
    } else {
        extent = {width, TruncateToInt(float(width) / aspect)};
        if (extent.y > height) extent = {TruncateToInt(float(height) * aspect), height};
    }
    const Int2 origin{int32_t((int64_t(width) - extent.x) / 2), int32_t((int64_t(height) - extent.y) / 2)};
    std::lock_guard<std::mutex> lock(inputLock);
    clientSize = {width, height};
    viewExtent = extent;
    viewOrigin = origin;
}

void Kestrum::DeriveInputStates() {
    const auto derive = [](bool now, bool& before, ButtonState& state) {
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
        before = now;
    };
    for (std::size_t i = 0; i < keyDownNow.size(); ++i) derive(keyDownNow[i].load(), keyDownBefore[i], keyStates[i]);
    for (std::size_t i = 0; i < mouseDownNow.size(); ++i)
        derive(mouseDownNow[i].load(), mouseDownBefore[i], mouseStates[i]);

    wheelDelta = wheelDeltaPending.exchange(0);
    std::lock_guard<std::mutex> lock(inputLock);
    pointerPos = pointerPosPending;
    frameViewOrigin = viewOrigin;
    frameViewExtent = viewExtent;
    frameClientHeight = clientSize.y;
}

Int2 Kestrum::RendererViewOrigin() const {
    return {frameViewOrigin.x, int32_t(int64_t(frameClientHeight) - frameViewOrigin.y - frameViewExtent.y)};
}

ButtonState Kestrum::KeyState(KeyCode key) const { return keyStates[static_cast<uint8_t>(key)]; }

ButtonState Kestrum::MouseButtonState(int32_t button) const {
    if (button < 0 || button >= int32_t(mouseStates.size())) return {};
    return mouseStates[std::size_t(button)];
}

Int2 Kestrum::PointerPosition() const { return pointerPos; }

Int2 Kestrum::PointerClientPosition() const {
    std::lock_guard<std::mutex> lock(inputLock);
    return pointerClientPos;
}

int32_t Kestrum::WheelDelta() const { return wheelDelta; }
bool Kestrum::IsWindowFocused() const { return windowFocused.load(); }
bool Kestrum::IsPointerOverWindow() const { return pointerOverWindow.load(); }
int32_t Kestrum::CanvasWidth() const { return canvasSize.x; }
int32_t Kestrum::CanvasHeight() const { return canvasSize.y; }
uint32_t Kestrum::FramesLastSecond() const { return framesLastSecond; }

void Kestrum::ViewRectangle(Int2& origin, Int2& extent) const {
    std::lock_guard<std::mutex> lock(inputLock);
    origin = viewOrigin;
    extent = viewExtent;
}

}  // namespace vok

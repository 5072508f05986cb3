/*
 * Collects what the program asks of its window and passes it to the platform in one place. A
 * setter stores the wanted value and marks it pending under a lock; ApplyWindowRequests takes the
 * marks and calls the platform for those alone. What the window really is comes back through the
 * Feed calls into atomics, which the Is calls read.
 */
#include "kestrum/kestrum.h"

namespace vok {

namespace state {

// Copying and clearing happen under one lock, so a request made during the copy waits for the next
// Take and none is lost. Several calls to one setter between two takes leave one request with the
// last value.
Window::Requests Window::Take(Settings& asked) {
    std::lock_guard<std::mutex> guard(lock);
    const Requests taken = pending;
    pending = Requests{};
    asked = settings;
    return taken;
}

}  // namespace state

void Kestrum::SetWindowTitle(const std::string& title) {
    std::lock_guard<std::mutex> guard(windowControl.lock);
    windowControl.settings.title = title;
    windowControl.titleSet = true;
    windowControl.pending.title = true;
}

std::string Kestrum::WindowTitle() const {
    std::lock_guard<std::mutex> guard(windowControl.lock);
    return windowControl.settings.title;
}

void Kestrum::SetFullscreen(bool fullScreen) {
    std::lock_guard<std::mutex> guard(windowControl.lock);
    windowControl.settings.fullScreen = fullScreen;
    windowControl.pending.fullScreen = true;
    // Before a run there is no window system to ask: the window opens so.
    if (!engineRunning.load()) windowControl.fullScreenNow.store(fullScreen);
}

bool Kestrum::IsFullscreen() const { return windowControl.fullScreenNow.load(); }

void Kestrum::FeedFullScreen(bool fullScreen) { windowControl.fullScreenNow.store(fullScreen); }

Status Kestrum::SetWindowScale(int32_t pixelWidth, int32_t pixelHeight) {
    if (pixelWidth <= 0 || pixelHeight <= 0) return Status::Failed;
    // Worked out in 64 bits: a canvas of 360 at scale 2 gives 720, while a product above
    // 2147483647 is refused before any state has changed.
    const int64_t width = int64_t(view.canvasSize.x) * pixelWidth;
    const int64_t height = int64_t(view.canvasSize.y) * pixelHeight;
    if (width > INT32_MAX || height > INT32_MAX) return Status::Failed;
    {
        // The letterbox's aspect follows at once; the window's size when it comes.
        std::lock_guard<std::mutex> guard(input.lock);
        view.pixelScale = {pixelWidth, pixelHeight};
    }
    // The input lock is already released here, so the two locks are never held together and need
    // no order.
    std::lock_guard<std::mutex> guard(windowControl.lock);
    windowControl.settings.clientSize = {int32_t(width), int32_t(height)};
    windowControl.pending.clientSize = true;
    return Status::Succeeded;
}

Int2 Kestrum::PixelScale() const {
    std::lock_guard<std::mutex> guard(input.lock);
    return view.pixelScale;
}

void Kestrum::SetVSync(bool syncToDisplay) {
    std::lock_guard<std::mutex> guard(windowControl.lock);
    windowControl.settings.sync = syncToDisplay;
    windowControl.pending.sync = true;
}

void Kestrum::ShowPointer(bool shown) {
    std::lock_guard<std::mutex> guard(windowControl.lock);
    windowControl.settings.pointerShown = shown;
    windowControl.pending.pointer = true;
}

void Kestrum::SetPointerLock(bool locked) {
    std::lock_guard<std::mutex> guard(windowControl.lock);
    // Shares its mark with ShowPointer, because the platform takes both pointer settings in one
    // call.
    windowControl.settings.pointerLocked = locked;
    windowControl.pending.pointer = true;
}

// Tells what was last fed back, not what was asked: after SetPointerLock(true) it changes only
// when FeedPointerLock is called.
bool Kestrum::IsPointerLocked() const { return windowControl.pointerLockedNow.load(); }

void Kestrum::FeedPointerLock(bool locked) { windowControl.pointerLockedNow.store(locked); }

void Kestrum::ApplyWindowRequests() {
    state::Window::Settings asked;
    // Works on copies, so the lock is free again before the platform is called and a slow window
    // call does not hold up the setters. The platform must exist by now.
    const state::Window::Requests requests = windowControl.Take(asked);
    Platform& platform = *platformInstance;
    if (requests.title) platform.SetTitle(asked.title);
    if (requests.fullScreen) platform.SetFullScreen(asked.fullScreen);
    if (requests.clientSize) platform.SetClientSize(asked.clientSize, asked.resizable);
    if (requests.pointer) platform.SetPointerMode(asked.pointerShown, asked.pointerLocked);
    if (requests.sync) {
        view.syncToDisplay = asked.sync;
        platform.SetSyncToDisplay(asked.sync);
    }
}

}  // namespace vok

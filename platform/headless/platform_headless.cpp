/*
 * Plays the part of a window system with state kept in memory. Setters record each request under
 * the lock, and several then pass it on to the engine or renderer; Window and Title return copies.
 * EventLoop blocks until EndThread sets the ended flag, which StartApplication clears for the next
 * run.
 */
#include "kestrum/headless.h"

#include "kestrum/kestrum.h"

namespace vok {

Status Platform_Headless::StartApplication() {
    std::lock_guard<std::mutex> guard(lock);
    // Left over from an earlier run, a true flag would make EventLoop return at once.
    ended = false;
    return Status::Succeeded;
}

Status Platform_Headless::EndApplication() { return Status::Succeeded; }

Status Platform_Headless::StartThread() { return Status::Succeeded; }

Status Platform_Headless::EndThread() {
    // Closing comes before the flag is set, so EventLoop cannot return while the device is still
    // being closed.
    CloseRendererDevice();
    std::lock_guard<std::mutex> guard(lock);
    ended = true;
    threadEnded.notify_all();
    return Status::Succeeded;
}

Status Platform_Headless::OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) {
    {
        std::lock_guard<std::mutex> guard(lock);
        window.syncToDisplay = syncToDisplay;
    }
    return OpenRendererDevice({}, fullScreen, syncToDisplay, viewOrigin, viewExtent);
}

// There is no screen to fill: full screen keeps the requested size too.
Status Platform_Headless::OpenWindow(Int2&, Int2& clientSize, bool fullScreen) {
    // A size such as 0 x 600 fails here, before the recorded window is touched.
    if (clientSize.x <= 0 || clientSize.y <= 0) return Status::Failed;
    std::lock_guard<std::mutex> guard(lock);
    // Starts from defaults, so title apart, nothing set for an earlier window carries over.
    window = WindowState{};
    window.fullScreen = fullScreen;
    window.clientSize = clientSize;
    return Status::Succeeded;
}

Status Platform_Headless::SetFullScreen(bool fullScreen) {
    {
        std::lock_guard<std::mutex> guard(lock);
        window.fullScreen = fullScreen;
    }
    // Called with the lock released: the mutex is not recursive, so a call back into Window() from
    // there would otherwise deadlock. The other setters that call out do the same.
    engineForPlatform->FeedFullScreen(fullScreen);
    return Status::Succeeded;
}

Status Platform_Headless::SetClientSize(const Int2& clientSize, bool resizable) {
    {
        std::lock_guard<std::mutex> guard(lock);
        window.clientSize = clientSize;
        window.resizable = resizable;
    }
    engineForPlatform->ApplyWindowSize(clientSize.x, clientSize.y);
    return Status::Succeeded;
}

Status Platform_Headless::SetSyncToDisplay(bool syncToDisplay) {
    {
        std::lock_guard<std::mutex> guard(lock);
        window.syncToDisplay = syncToDisplay;
    }
    SetRendererSync(syncToDisplay);
    return Status::Succeeded;
}

Status Platform_Headless::SetPointerMode(bool shown, bool locked) {
    {
        std::lock_guard<std::mutex> guard(lock);
        window.pointerShown = shown;
        window.pointerLocked = locked;
    }
    engineForPlatform->FeedPointerLock(locked);
    return Status::Succeeded;
}

Platform_Headless::WindowState Platform_Headless::Window() const {
    std::lock_guard<std::mutex> guard(lock);
    return window;
}

Status Platform_Headless::SetTitle(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    title = text;
    return Status::Succeeded;
}

std::string Platform_Headless::Title() const {
    std::lock_guard<std::mutex> guard(lock);
    return title;
}

Status Platform_Headless::EventLoop() {
    std::unique_lock<std::mutex> guard(lock);
    // Testing the flag covers spurious wake-ups and an EndThread that came before this wait.
    threadEnded.wait(guard, [this] { return ended; });
    return Status::Succeeded;
}

Status Platform_Headless::PollSystemEvents() { return Status::Succeeded; }

}  // namespace vok

#include "kestrum/headless.h"

#include "kestrum/kestrum.h"

namespace vok {

Status Platform_Headless::StartApplication() {
    std::lock_guard<std::mutex> guard(lock);
    ended = false;
    return Status::Succeeded;
}

Status Platform_Headless::EndApplication() { return Status::Succeeded; }

Status Platform_Headless::StartThread() { return Status::Succeeded; }

Status Platform_Headless::EndThread() {
    CloseRendererDevice();
    std::lock_guard<std::mutex> guard(lock);
    ended = true;
    threadEnded.notify_all();
    return Status::Succeeded;
}

Status Platform_Headless::OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) {
    return OpenRendererDevice({}, fullScreen, syncToDisplay, viewOrigin, viewExtent);
}

// There is no screen to fill: full screen keeps the requested size too.
Status Platform_Headless::OpenWindow(Int2&, Int2& clientSize, bool) {
    return clientSize.x > 0 && clientSize.y > 0 ? Status::Succeeded : Status::Failed;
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
    threadEnded.wait(guard, [this] { return ended; });
    return Status::Succeeded;
}

Status Platform_Headless::PollSystemEvents() { return Status::Succeeded; }

}  // namespace vok

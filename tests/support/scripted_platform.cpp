#include "scripted_platform.h"

namespace vok::testing {

void ScriptedPlatform::Record(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
}

Status ScriptedPlatform::StartApplication() {
    Record("StartApplication");
    closed = false;
    framesPolled = 0;
    return startApplicationResult;
}

Status ScriptedPlatform::EndApplication() {
    Record("EndApplication");
    return endApplicationResult;
}

Status ScriptedPlatform::StartThread() {
    Record("StartThread");
    return startThreadResult;
}

Status ScriptedPlatform::EndThread() {
    Record("EndThread");
    if (rendererInstance) rendererInstance->CloseDevice();
    std::lock_guard<std::mutex> guard(lock);
    closed = true;
    windowClosed.notify_all();
    return Status::Succeeded;
}

Status ScriptedPlatform::OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) {
    Record("OpenGraphics");
    if (openGraphicsResult != Status::Succeeded) return openGraphicsResult;
    if (rendererInstance->OpenDevice({}, fullScreen, syncToDisplay) != Status::Succeeded) return Status::Failed;
    rendererInstance->SetViewport(viewOrigin, viewExtent);
    return Status::Succeeded;
}

Status ScriptedPlatform::OpenWindow(Int2& position, Int2& clientSize, bool) {
    Record("OpenWindow");
    if (openWindowResult != Status::Succeeded) return openWindowResult;
    if (overrideClientSize) clientSize = clientSizeToReport;
    windowPosition = position;
    windowClientSize = clientSize;
    return Status::Succeeded;
}

Status ScriptedPlatform::SetTitle(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    titles.push_back(text);
    return Status::Succeeded;
}

Status ScriptedPlatform::EventLoop() {
    Record("EventLoop");
    std::unique_lock<std::mutex> guard(lock);
    windowClosed.wait(guard, [this] { return closed; });
    calls.push_back("WindowDestroyed");
    return Status::Succeeded;
}

Status ScriptedPlatform::PollSystemEvents() {
    const int frame = framesPolled++;
    auto range = events.equal_range(frame);
    for (auto it = range.first; it != range.second; ++it) it->second(*engineForPlatform);
    if (stopAfterFrames >= 0 && framesPolled == stopAfterFrames) engineForPlatform->RequestStop();
    return Status::Succeeded;
}

void ScriptedPlatform::At(int frame, std::function<void(Kestrum&)> event) { events.emplace(frame, std::move(event)); }

}  // namespace vok::testing

/*
 * Stands in for the window system during a test: it logs the engine's calls, answers some of them
 * with results the test has chosen, and feeds queued events into the frames. At files an event
 * under its frame number, and PollSystemEvents, run once a frame, plays the events due and asks
 * for the stop when the frame budget is used up.
 */
#include "scripted_platform.h"

namespace vok::testing {

// Locked because entries can come from more than one thread, such as the one in EventLoop and the
// engine's.
void ScriptedPlatform::Record(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
}

Status ScriptedPlatform::StartApplication() {
    Record("StartApplication");
    // Counting restarts with each run, and events are not removed once played, so a second run on
    // the same platform plays the script again.
    framesPolled = 0;
    Platform_Headless::StartApplication();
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
    return Platform_Headless::EndThread();
}

Status ScriptedPlatform::OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) {
    Record("OpenGraphics");
    if (openGraphicsResult != Status::Succeeded) return openGraphicsResult;
    return Platform_Headless::OpenGraphics(fullScreen, syncToDisplay, viewOrigin, viewExtent);
}

Status ScriptedPlatform::OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) {
    Record("OpenWindow");
    if (openWindowResult != Status::Succeeded) return openWindowResult;
    // Written through the reference, so the caller gets this size back, and windowClientSize and
    // the base class get it too.
    if (overrideClientSize) clientSize = clientSizeToReport;
    windowPosition = position;
    windowClientSize = clientSize;
    return Platform_Headless::OpenWindow(position, clientSize, fullScreen);
}

Status ScriptedPlatform::SetFullScreen(bool fullScreen) {
    Record("SetFullScreen");
    return Platform_Headless::SetFullScreen(fullScreen);
}

Status ScriptedPlatform::SetClientSize(const Int2& clientSize, bool resizable) {
    Record("SetClientSize");
    return Platform_Headless::SetClientSize(clientSize, resizable);
}

Status ScriptedPlatform::SetSyncToDisplay(bool syncToDisplay) {
    Record("SetSyncToDisplay");
    return Platform_Headless::SetSyncToDisplay(syncToDisplay);
}

Status ScriptedPlatform::SetTitle(const std::string& text) {
    Platform_Headless::SetTitle(text);
    std::lock_guard<std::mutex> guard(lock);
    titles.push_back(text);
    return Status::Succeeded;
}

Status ScriptedPlatform::SetPointerMode(bool shown, bool locked) {
    Record("SetPointerMode");
    return Platform_Headless::SetPointerMode(shown, locked);
}

Status ScriptedPlatform::EventLoop() {
    Record("EventLoop");
    const Status result = Platform_Headless::EventLoop();
    // Logged after the loop has returned, so a test can tell which calls came before the window's
    // end.
    Record("WindowDestroyed");
    return result;
}

Status ScriptedPlatform::PollSystemEvents() {
    const int frame = framesPolled++;
    auto range = events.equal_range(frame);
    // A multimap keeps equal keys in insertion order, so events queued for one frame run in the
    // order of their At calls.
    for (auto it = range.first; it != range.second; ++it) it->second(*engineForPlatform);
    // Tested for equality after the count has gone up: with stopAfterFrames at 3, the stop is
    // requested while frame 2 is polled, and not again if the run is resumed.
    if (stopAfterFrames >= 0 && framesPolled == stopAfterFrames) engineForPlatform->RequestStop();
    return Status::Succeeded;
}

void ScriptedPlatform::At(int frame, std::function<void(Kestrum&)> event) { events.emplace(frame, std::move(event)); }

}  // namespace vok::testing

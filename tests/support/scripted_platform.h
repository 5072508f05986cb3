#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kestrum/headless.h"
#include "kestrum/kestrum.h"

namespace vok::testing {

// The headless platform with a script: events queued per frame, results to report, a record
// of the calls, and a frame budget after which it asks the engine to stop, as a closing
// window would.
class ScriptedPlatform : public Platform_Headless {
public:
    Status StartApplication() override;
    Status EndApplication() override;
    Status StartThread() override;
    Status EndThread() override;
    Status OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) override;
    Status OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) override;
    Status SetTitle(const std::string& text) override;
    Status SetFullScreen(bool fullScreen) override;
    Status SetClientSize(const Int2& clientSize, bool resizable) override;
    Status SetSyncToDisplay(bool syncToDisplay) override;
    Status SetPointerMode(bool shown, bool locked) override;
    Status EventLoop() override;
    Status PollSystemEvents() override;

    // Runs `event` on the engine thread at the start of frame `frame` (0-based), before
    // the frame derives its input: as if the window had reported it just before.
    void At(int frame, std::function<void(Kestrum&)> event);
    // Asks the engine to stop during frame `frames - 1`, so that exactly `frames` frames run
    // (unless OnDestroy resumes them). Negative: never.
    int stopAfterFrames = 1;

    // Results to report; everything succeeds by default.
    Status startApplicationResult = Status::Succeeded;
    Status openWindowResult = Status::Succeeded;
    Status startThreadResult = Status::Succeeded;
    Status openGraphicsResult = Status::Succeeded;
    Status endApplicationResult = Status::Succeeded;
    // When set, OpenWindow reports this client size instead of the requested one.
    bool overrideClientSize = false;
    Int2 clientSizeToReport{0, 0};

    // What happened, in order: operation names, plus the opened window's geometry.
    std::vector<std::string> calls;
    std::vector<std::string> titles;
    Int2 windowPosition{0, 0};
    Int2 windowClientSize{0, 0};
    int framesPolled = 0;

private:
    void Record(const std::string& call);

    std::multimap<int, std::function<void(Kestrum&)>> events;
};

}  // namespace vok::testing

/*
 * One thread feeds input and window sizes while another runs the engine's frames; once both are
 * joined, the wheel total and the recorded viewports are checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "doubles.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

// The window's thread feeds input while the engine runs frames: no movement is lost or
// counted twice, and every frame's view is one that a single ApplyWindowSize produced.
TEST(EngineThreads, InputFedDuringFramesIsHandedOverWhole) {
    EngineProbe engine;
    engine.Configure(720, 480, 2, 2, false, false, false);
    Platform().stopAfterFrames = -1;
    // A plain integer is enough: only the frame callback changes it, and the test reads it after
    // joining the runner.
    int64_t wheelSeen = 0;
    int frames = 0;
    std::atomic<bool> feederDone{false};
    engine.onFrame = [&](float) {
        wheelSeen += engine.WheelDelta();
        engine.KeyState(KeyCode::Space);
        engine.PointerPosition();
        ++frames;
        if (feederDone.load() && engine.WheelDelta() == 0) return false;
        return true;
    };
    Renderer().recordCalls = true;

    constexpr int kEvents = 20000;
    std::thread feeder([&] {
        for (int i = 0; i < kEvents; ++i) {
            engine.FeedWheel(i % 3 == 0 ? -120 : 120);
            engine.FeedKey(KeyCode(i % 97), i % 2 == 0);
            engine.FeedMouseButton(i % 5, i % 2 == 0);
            engine.FeedPointerMove(i % 1500 - 30, i % 1000 - 20);
            engine.FeedWindowFocus(i % 7 != 0);
            if (i % 100 == 0) engine.ApplyWindowSize(i % 200 == 0 ? 1000 : 1920, i % 200 == 0 ? 1000 : 1080);
        }
        engine.ApplyWindowSize(1440, 960);
        feederDone.store(true);
    });
    std::thread runner([&] { engine.Run(); });
    feeder.join();
    runner.join();

    // 6667 events of -120 and 13333 of 120 add up to 799920.
    int64_t wheelFed = 0;
    for (int i = 0; i < kEvents; ++i) wheelFed += i % 3 == 0 ? -120 : 120;
    EXPECT_EQ(wheelSeen, wheelFed);
    EXPECT_GT(frames, 0);
    // One view for each fed size, at 3:2. 1000 x 1000 gives height 1000 * 2 / 3 = 666, rounded
    // down, and top (1000 - 666) / 2 = 167; 1920 x 1080 gives width 1620 and left 150. An origin
    // from one size paired with another's extent matches none of them.
    const std::vector<std::vector<double>> valid = {
        {0, 0, 1440, 960}, {0, 167, 1000, 666}, {150, 0, 1620, 1080}};
    for (const auto& call : Renderer().CallsTo("SetViewport")) {
        EXPECT_NE(std::find(valid.begin(), valid.end(), call.args), valid.end());
    }
}

}  // namespace
}  // namespace vok::testing

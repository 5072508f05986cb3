#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "doubles.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

int CountOf(const std::vector<std::string>& calls, const std::string& op) {
    return int(std::count(calls.begin(), calls.end(), op));
}

// Changes asked for inside a frame reach the platform, once each, before the next frame's
// input, and the window's answers come back through the engine's queries.
TEST(WindowControl, ChangesAskedInAFrameReachThePlatformBeforeTheNextFrame) {
    EngineProbe engine;
    engine.Configure(100, 50, 2, 2, false, false, false);
    std::vector<bool> fullScreenSeen;
    std::vector<Int2> extents;
    engine.onFrame = [&](float) {
        fullScreenSeen.push_back(engine.IsFullscreen());
        Int2 origin, extent;
        engine.ViewRectangle(origin, extent);
        extents.push_back(extent);
        if (fullScreenSeen.size() == 1) {
            engine.SetWindowTitle("Paddle \xC3\x9F");
            engine.SetFullscreen(true);
            EXPECT_EQ(engine.SetWindowScale(3, 1), Status::Succeeded);
            engine.SetVSync(true);
        }
        return true;
    };
    Platform().stopAfterFrames = 3;
    ASSERT_EQ(engine.Run(), Status::Succeeded);

    EXPECT_EQ(fullScreenSeen, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(extents, (std::vector<Int2>{{200, 100}, {300, 50}, {300, 50}}));
    const Platform_Headless::WindowState window = Platform().Window();
    EXPECT_TRUE(window.fullScreen);
    EXPECT_EQ(window.clientSize, (Int2{300, 50}));
    EXPECT_TRUE(window.resizable);
    EXPECT_TRUE(window.syncToDisplay);
    EXPECT_TRUE(Renderer().SyncsToDisplay());
    for (const char* op : {"SetFullScreen", "SetClientSize", "SetSyncToDisplay"})
        EXPECT_EQ(CountOf(Platform().calls, op), 1) << op;
    // The program's title replaces the engine's, frame rate and all.
    EXPECT_EQ(Platform().titles, (std::vector<std::string>{"Paddle \xC3\x9F"}));
    EXPECT_EQ(engine.WindowTitle(), "Paddle \xC3\x9F");
    EXPECT_EQ(engine.PixelScale(), (Int2{3, 1}));
}

// Settings made before Run are what the window opens with: no request repeats them, except
// a fixed size, which the window gets once it is open, and the title, at the first frame.
TEST(WindowControl, SettingsBeforeRunOpenTheWindowWithThem) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(40, 30, 1, 1, false, false, false, false), Status::Succeeded);
    ASSERT_EQ(engine.SetWindowScale(2, 3), Status::Succeeded);
    engine.SetFullscreen(true);
    engine.SetVSync(true);
    engine.SetWindowTitle("Before");
    EXPECT_TRUE(engine.IsFullscreen());
    Platform().stopAfterFrames = 2;
    ASSERT_EQ(engine.Run(), Status::Succeeded);

    EXPECT_EQ(Platform().windowClientSize, (Int2{80, 90}));
    const Platform_Headless::WindowState window = Platform().Window();
    EXPECT_TRUE(window.fullScreen);
    EXPECT_FALSE(window.resizable);
    EXPECT_EQ(window.clientSize, (Int2{80, 90}));
    EXPECT_EQ(Renderer().CallsTo("OpenDevice").at(0).args, (std::vector<double>{1, 1}));
    EXPECT_EQ(CountOf(Platform().calls, "SetClientSize"), 1);
    EXPECT_EQ(CountOf(Platform().calls, "SetFullScreen"), 0);
    EXPECT_EQ(CountOf(Platform().calls, "SetSyncToDisplay"), 0);
    EXPECT_EQ(Platform().titles, (std::vector<std::string>{"Before"}));
    EXPECT_TRUE(engine.IsFullscreen());
}

// A resizable window (the default) gets no size request of its own.
TEST(WindowControl, AResizableWindowKeepsTheSizeItOpenedWith) {
    EngineProbe engine;
    engine.Configure(40, 30, 2, 2, false, false, false);
    Platform().stopAfterFrames = 2;
    ASSERT_EQ(engine.Run(), Status::Succeeded);
    EXPECT_EQ(CountOf(Platform().calls, "SetClientSize"), 0);
    EXPECT_TRUE(Platform().Window().resizable);
}

// A scale that makes no window changes nothing; a new pixel aspect letterboxes the next
// window size by it.
TEST(WindowControl, WindowScaleRejectsImpossibleSizesAndSetsTheLetterboxAspect) {
    EngineProbe engine;
    engine.Configure(10, 10, 2, 2, false, false, false);
    const struct {
        int32_t width, height;
    } refused[] = {{0, 1}, {1, 0}, {-3, 2}, {INT32_MAX, 1}, {1, INT32_MAX / 5}};
    for (const auto& scale : refused) {
        EXPECT_EQ(engine.SetWindowScale(scale.width, scale.height), Status::Failed) << scale.width << " x " << scale.height;
        EXPECT_EQ(engine.PixelScale(), (Int2{2, 2}));
    }
    ASSERT_EQ(engine.SetWindowScale(2, 1), Status::Succeeded);
    engine.ApplyWindowSize(200, 200);
    Int2 origin, extent;
    engine.ViewRectangle(origin, extent);
    EXPECT_EQ(extent, (Int2{200, 100}));
    EXPECT_EQ(origin, (Int2{0, 50}));
}

// PointerDelta sums a free pointer's moves and a locked one's relative motion, each frame
// its own; a pointer that comes back into the window has not moved.
TEST(PointerControl, DeltaFollowsMovesAndLockedMotionFrameByFrame) {
    EngineProbe engine;
    engine.Configure(100, 100, 2, 2, false, false, false);
    Platform().At(0, [](Kestrum& e) { e.FeedPointerMove(10, 10); });
    Platform().At(1, [](Kestrum& e) {
        e.FeedPointerMove(20, 12);
        e.FeedPointerMove(25, 5);
    });
    Platform().At(2, [](Kestrum& e) {
        e.FeedPointerLeave();
        e.FeedPointerMove(150, 150);
    });
    Platform().At(4, [](Kestrum& e) {
        e.FeedPointerDelta(300, -40);
        e.FeedPointerDelta(300, -40);
    });
    std::vector<Int2> deltas;
    std::vector<bool> locked;
    std::vector<Int2> positions;
    engine.onFrame = [&](float) {
        deltas.push_back(engine.PointerDelta());
        locked.push_back(engine.IsPointerLocked());
        positions.push_back(engine.PointerPosition());
        if (deltas.size() == 3) {
            engine.SetPointerLock(true);
            engine.ShowPointer(false);
        }
        return true;
    };
    Platform().stopAfterFrames = 6;
    ASSERT_EQ(engine.Run(), Status::Succeeded);

    EXPECT_EQ(deltas, (std::vector<Int2>{{0, 0}, {15, -5}, {0, 0}, {0, 0}, {600, -80}, {0, 0}}));
    EXPECT_EQ(locked, (std::vector<bool>{false, false, false, true, true, true}));
    // A locked pointer stays where it was.
    EXPECT_EQ(positions.back(), (Int2{75, 75}));
    EXPECT_EQ(CountOf(Platform().calls, "SetPointerMode"), 1);
    EXPECT_TRUE(Platform().Window().pointerLocked);
    EXPECT_FALSE(Platform().Window().pointerShown);
}

}  // namespace
}  // namespace vok::testing

/*
 * Runs the engine on an X display through EngineProbe and checks what other X clients see of its
 * window: class, titles, place and size, full-screen state, and the answers to close and resize
 * requests. Each test sets callbacks and then calls Run, which blocks while frames are drawn; the
 * callbacks record into locals that are checked once Run is over. Where a request must arrive
 * while frames run, a second thread sends it, signals through atomics, and is joined before the
 * results are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine_probe.h"
#include "gl_context.h"
#include "platform_x11.h"
#include "renderer_ogl10.h"
#include "x11_display_support.h"

namespace vok::testing {
namespace {

// The cast is unchecked, so platformInstance must already hold a Platform_X11 when this is called.
XWindowId EngineWindow() { return XWindowId(static_cast<Platform_X11&>(*platformInstance).WindowId()); }

// Notes, on the engine thread, whether the window still existed when the device closed.
class WatchingRenderer : public Renderer_OGL10 {
public:
    WatchingRenderer() : Renderer_OGL10(GlxContextCalls()) {}
    // Looks for the window before the base class closes the device. Afterwards 1 means it was
    // still there, 0 that it had gone first, and -1 that this was never called.
    Status CloseDevice() override {
        XConnection x;
        windowAtClose.store(x.Exists(EngineWindow()) ? 1 : 0);
        return Renderer_OGL10::CloseDevice();
    }
    std::atomic<int> windowAtClose{-1};
};

TEST(X11Window, OpensInPlaceWithItsClassAndTitlesOnTheFirstFrame) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(720, 480, 2, 2, false, false, false), Status::Succeeded);
    engine.SetApplicationName("Probe");
    // Starts with a text the window would not have, so an empty title read in onCreate differs
    // from a callback that never ran.
    std::string titleBeforeFrames = "unread";
    std::string titleTypeBeforeFrames;
    engine.onCreate = [&] {
        XConnection x;
        titleBeforeFrames = x.Property(EngineWindow(), "_NET_WM_NAME");
        titleTypeBeforeFrames = x.PropertyType(EngineWindow(), "_NET_WM_NAME");
        return true;
    };
    int frames = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string windowClass, netTitle, netTitleType, title;
    engine.onFrame = [&](float) {
        // The first frame's title is written at the end of that frame.
        if (++frames < 2) return true;
        XConnection connection;
        connection.Geometry(EngineWindow(), x, y, width, height);
        windowClass = connection.Class(EngineWindow());
        netTitle = connection.Property(EngineWindow(), "_NET_WM_NAME");
        netTitleType = connection.PropertyType(EngineWindow(), "_NET_WM_NAME");
        title = connection.Property(EngineWindow(), "WM_NAME");
        return false;
    };
    EXPECT_EQ(engine.Run(), Status::Succeeded);

    EXPECT_EQ(titleBeforeFrames, "");
    // The type shows that the property already exists, which its empty text alone could not tell.
    EXPECT_EQ(titleTypeBeforeFrames, "UTF8_STRING");
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 30);
    // 720 x 480 canvas pixels, each 2 x 2 on the screen, make 1440 x 960.
    EXPECT_EQ(width, 1440);
    EXPECT_EQ(height, 960);
    EXPECT_EQ(windowClass, "VOK_KESTRUM/VOK_KESTRUM");
    EXPECT_EQ(netTitle, "Jorvel's kestrum - Probe - FPS: 1");
    EXPECT_EQ(netTitleType, "UTF8_STRING");
    EXPECT_EQ(title, "Jorvel's kestrum - Probe - FPS: 1");
}

TEST(X11Window, TitleKeepsUtf8Text) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(64, 48, 2, 2, false, false, false), Status::Succeeded);
    // Holds two-byte UTF-8 characters and a three-byte one; the last lies beyond Latin-1, which
    // decides the type expected of WM_NAME below.
    const std::string name = "Mont Blanc \xC3\xA0 l'\xC3\xA9t\xC3\xA9 \xE2\x9B\xB0";
    engine.SetApplicationName(name);
    std::string netTitle, titleType;
    int frames = 0;
    engine.onFrame = [&](float) {
        if (++frames < 2) return true;
        XConnection x;
        netTitle = x.Property(EngineWindow(), "_NET_WM_NAME");
        titleType = x.PropertyType(EngineWindow(), "WM_NAME");
        return false;
    };
    EXPECT_EQ(engine.Run(), Status::Succeeded);
    EXPECT_EQ(netTitle, "Jorvel's kestrum - " + name + " - FPS: 1");
    // Text beyond Latin-1 goes into WM_NAME as compound text, which every X client reads.
    EXPECT_EQ(titleType, "COMPOUND_TEXT");
}

// The close button only asks the engine to stop: the window stays while OnDestroy may
// refuse, and is destroyed only after the device has been closed.
TEST(X11Window, CloseRequestEndsRunAfterTheDeviceClosed) {
    XConnection x;
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(64, 48, 2, 2, false, false, false), Status::Succeeded);
    auto* renderer = new WatchingRenderer;
    // rendererInstance takes ownership. The raw pointer is read again after Run, so the instance
    // must not be replaced before then.
    rendererInstance.reset(renderer);
    std::atomic<int> frames{0};
    std::atomic<int> destroyCalls{0};
    engine.onFrame = [&](float) {
        ++frames;
        return true;
    };
    // Refuses the first request, as 1 > 1 is false, and accepts the second.
    engine.onDestroy = [&] { return ++destroyCalls > 1; };

    std::atomic<XWindowId> window{0};
    std::atomic<bool> existedAfterRefusal{false};
    std::atomic<bool> framesAfterRefusal{false};
    std::thread user([&] {
        // A drawn frame proves that the window exists, so its id can be read from this thread.
        if (!WaitUntil([&] { return frames.load() > 0; })) return;
        window = EngineWindow();
        x.SendDeleteWindow(window);
        if (!WaitUntil([&] { return destroyCalls.load() == 1; })) return;
        const int framesAtRefusal = frames.load();
        // Waits for at least three more frames, so that a frame already under way at the refusal
        // cannot pass for a loop that kept running.
        framesAfterRefusal = WaitUntil([&] { return frames.load() > framesAtRefusal + 2; });
        // Must come before the second request, after which the window may vanish at any moment.
        existedAfterRefusal = x.Exists(window);
        x.SendDeleteWindow(window);
    });
    const Status result = engine.Run();
    user.join();

    EXPECT_EQ(result, Status::Succeeded);
    EXPECT_EQ(destroyCalls.load(), 2);
    EXPECT_TRUE(framesAfterRefusal.load());
    EXPECT_TRUE(existedAfterRefusal.load());
    EXPECT_EQ(renderer->windowAtClose.load(), 1);
    EXPECT_FALSE(x.Exists(window));
}

// Full screen covers the whole screen from its corner, asks window managers for the
// full-screen state, and runs with display sync on.
TEST(X11Window, FullScreenCoversTheScreen) {
    XConnection x;
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(64, 48, 2, 2, true, true, false), Status::Succeeded);
    int frames = 0;
    int left = -1, top = -1, width = 0, height = 0;
    std::string state;
    Int2 origin, extent;
    engine.onFrame = [&](float) {
        if (++frames < 3) return true;
        XConnection connection;
        connection.Geometry(EngineWindow(), left, top, width, height);
        state = connection.PropertyType(EngineWindow(), "_NET_WM_STATE");
        engine.ViewRectangle(origin, extent);
        return false;
    };
    EXPECT_EQ(engine.Run(), Status::Succeeded);
    int rootLeft = 0, rootTop = 0, screenWidth = 0, screenHeight = 0;
    // The root window's size is the screen's, so the test holds for whatever display it runs on.
    x.Geometry(x.Root(), rootLeft, rootTop, screenWidth, screenHeight);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(width, screenWidth);
    EXPECT_EQ(height, screenHeight);
    // Only the property's type is compared, so this shows that a list of atoms was set, not which
    // states it names.
    EXPECT_EQ(state, "ATOM");
    // The view keeps the canvas's aspect inside the screen.
    EXPECT_EQ(extent.y, screenHeight);
    // The 64 x 48 canvas is 4:3, so on a wider screen it fills the height and is centred across:
    // 1920 x 1080 gives a view 1440 wide starting at x = 240.
    EXPECT_EQ(origin.x, (screenWidth - extent.x) / 2);
}

TEST(X11Window, ResizeReachesTheView) {
    XConnection x;
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(720, 480, 2, 2, false, false, false), Status::Succeeded);
    std::atomic<int> frames{0};
    std::atomic<bool> stop{false};
    engine.onFrame = [&](float) {
        ++frames;
        return !stop.load();
    };
    Int2 origin, extent;
    std::thread user([&] {
        if (WaitUntil([&] { return frames.load() > 0; })) {
            x.Resize(EngineWindow(), 1000, 700);
            WaitUntil([&] {
                engine.ViewRectangle(origin, extent);
                // The canvas is 3:2, so a width of 1000 allows a height of 1000 * 480 / 720 = 666
                // whole pixels. The 34 rows left over are split evenly, which puts the origin at y
                // = 17.
                return extent == Int2{1000, 666};
            });
        }
        // Set outside the condition, so that Run ends even when a wait above gave up.
        stop = true;
    });
    EXPECT_EQ(engine.Run(), Status::Succeeded);
    // origin and extent are plain variables written by the user thread; the join makes them
    // readable here.
    user.join();
    EXPECT_EQ(origin, (Int2{0, 17}));
    EXPECT_EQ(extent, (Int2{1000, 666}));
}

}  // namespace
}  // namespace vok::testing

// The Wayland window of an engine in this process, on the private compositor that
// tools/with-wayland.sh started: its id, size and title, closing, resizing, full screen.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_probe.h"
#include "gl_context.h"
#include "platform_wayland.h"
#include "renderer_ogl10.h"
#include "wayland_session.h"

namespace vok::testing {


namespace {

using namespace std::chrono_literals;
using wayland::FindWindow;
using wayland::WindowCommand;
using wayland::WindowState;

Platform_Wayland& Platform() { return static_cast<Platform_Wayland&>(*platformInstance); }

// Runs `engine` while `script` plays on another thread once the first frame was drawn; the
// script ends the run by returning.
void RunWith(EngineProbe& engine, const std::function<void()>& script) {
    std::atomic<int> frames{0};
    std::atomic<bool> stop{false};
    const auto onFrame = engine.onFrame;
    engine.onFrame = [&](float elapsed) {
        ++frames;
        return onFrame(elapsed) && !stop.load();
    };
    std::thread user([&] {
        if (WaitUntil([&] { return frames.load() > 0; })) script();
        else ADD_FAILURE() << "no frame";
        stop = true;
    });
    EXPECT_EQ(engine.Run(), Status::Succeeded);
    user.join();
}

TEST(WaylandWindow, ShowsItsClientSizeAndUtf8TitleWithDecorationsOffered) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(720, 480, 2, 2, false, false, false), Status::Succeeded);
    const std::string name = "Mont Blanc \xC3\xA0 l'\xC3\xA9t\xC3\xA9 \xE2\x9B\xB0";
    engine.SetApplicationName(name);
    const std::string titlePrefix = "Jorvel's kestrum - " + name + " - FPS: ";
    std::optional<WindowState> shown;
    bool decorations = false;
    RunWith(engine, [&] {
        WaitUntil([&] {
            shown = FindWindow();
            return shown && shown->title.rfind(titlePrefix, 0) == 0;
        });
        decorations = Platform().OffersDecorations();
    });
    ASSERT_TRUE(shown.has_value()) << "no window with the app id VOK_KESTRUM";
    EXPECT_EQ(shown->title.rfind(titlePrefix, 0), 0u) << shown->title;
    EXPECT_EQ(shown->content, (wayland::Box{0, 0, 1440, 960}));
    EXPECT_TRUE(decorations) << "sway offers xdg-decoration";
    EXPECT_TRUE(WaitUntil([] { return !FindWindow(); })) << "the window outlived the run";
}

// A title longer than a Wayland message can hold is cut, at a character's start.
TEST(WaylandWindow, AVeryLongTitleIsCutAndTheWindowLivesOn) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(64, 48, 2, 2, false, false, false), Status::Succeeded);
    std::string name;
    for (int i = 0; i < 1000; ++i) name += "\xC3\xA9t\xC3\xA9 ";
    engine.SetApplicationName(name);
    std::atomic<int> frames{0};
    engine.onFrame = [&](float) {
        ++frames;
        return true;
    };
    std::optional<WindowState> shown;
    RunWith(engine, [&] {
        WaitUntil([&] {
            shown = FindWindow();
            return shown && !shown->title.empty();
        });
        // Frames still come and go on the connection after the title was set.
        const int framesAtTitle = frames.load();
        EXPECT_TRUE(WaitUntil([&] { return frames.load() > framesAtTitle + 10; })) << "no frames after the title";
        shown = FindWindow();
    });
    ASSERT_TRUE(shown.has_value()) << "the window is gone";
    const std::string full = "Jorvel's kestrum - " + name;
    ASSERT_LE(shown->title.size(), 2048u);
    EXPECT_GT(shown->title.size(), 2040u) << shown->title.size();
    EXPECT_EQ(full.compare(0, shown->title.size(), shown->title), 0);
    EXPECT_NE(static_cast<unsigned char>(full[shown->title.size()]) & 0xC0, 0x80u) << "cut inside a character";
}

// Notes, on the engine thread, whether the window was still shown when the device closed.
class WatchingRenderer : public Renderer_OGL10 {
public:
    WatchingRenderer() : Renderer_OGL10(EglContextCalls()) {}
    Status CloseDevice() override {
        windowAtClose.store(FindWindow() ? 1 : 0);
        return Renderer_OGL10::CloseDevice();
    }
    std::atomic<int> windowAtClose{-1};
};

// A close request only asks the engine to stop: the window stays while OnDestroy may
// refuse, and goes only after the device has been closed.
TEST(WaylandWindow, CloseRequestEndsTheRunAfterTheDeviceClosed) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(64, 48, 2, 2, false, false, false), Status::Succeeded);
    auto* renderer = new WatchingRenderer;
    rendererInstance.reset(renderer);
    std::atomic<int> frames{0};
    std::atomic<int> destroyCalls{0};
    engine.onFrame = [&](float) {
        ++frames;
        return true;
    };
    engine.onDestroy = [&] { return ++destroyCalls > 1; };
    std::atomic<bool> framesAfterRefusal{false}, shownAfterRefusal{false};
    std::thread user([&] {
        if (!WaitUntil([&] { return frames.load() > 0 && FindWindow(); })) return;
        WindowCommand("kill");
        if (!WaitUntil([&] { return destroyCalls.load() == 1; })) return;
        const int framesAtRefusal = frames.load();
        framesAfterRefusal = WaitUntil([&] { return frames.load() > framesAtRefusal + 2; });
        shownAfterRefusal = FindWindow().has_value();
        WindowCommand("kill");
    });
    const Status result = engine.Run();
    user.join();
    EXPECT_EQ(result, Status::Succeeded);
    EXPECT_EQ(destroyCalls.load(), 2);
    EXPECT_TRUE(framesAfterRefusal.load());
    EXPECT_TRUE(shownAfterRefusal.load());
    EXPECT_EQ(renderer->windowAtClose.load(), 1);
    EXPECT_TRUE(WaitUntil([] { return !FindWindow(); }));
}

// The rows of `pixels` (`width` wide) from `first` to `last`, each all `colour`.
bool RowsAre(const std::vector<uint32_t>& pixels, int width, int first, int last, uint32_t colour) {
    for (int y = first; y <= last; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] != colour) return false;
    return true;
}

// The window drawn at the compositor's new size, the canvas letterboxed in it.
// With display sync, frames wait for the compositor's frame callbacks, which a hidden
// window never gets: the frames go on at a slow pace, and a close request still ends the run.
TEST(WaylandWindow, WithDisplaySyncAHiddenWindowKeepsRunningAndCloses) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(64, 48, 2, 2, false, true, false), Status::Succeeded);
    std::atomic<int> frames{0};
    engine.onFrame = [&](float) {
        ++frames;
        return true;
    };
    std::atomic<int> framesHidden{-1};
    std::thread user([&] {
        if (!WaitUntil([&] { return frames.load() > 0 && FindWindow(); })) return;
        WindowCommand("move scratchpad");
        WaitUntil([] { return FindWindow() && !FindWindow()->visible; });
        const int before = frames.load();
        WaitUntil([&] { return frames.load() - before >= 3; });
        framesHidden = frames.load() - before;
        WindowCommand("kill");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.Run(), Status::Succeeded);
    user.join();
    EXPECT_GE(framesHidden.load(), 3) << "frames stopped while the window was hidden";
    // Not a measure of speed: a run that a hidden window had blocked would hang here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

TEST(WaylandWindow, ResizeReachesTheViewAndTheSurface) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(72, 48, 20, 20, false, false, false), Status::Succeeded);
    engine.onFrame = [&](float) {
        engine.FillRectangle(0, 0, 72, 48, Rgba(200, 100, 50));
        return true;
    };
    Int2 origin, extent;
    std::vector<uint32_t> shown;
    RunWith(engine, [&] {
        WaitUntil([] { return FindWindow().has_value(); });
        ASSERT_TRUE(WindowCommand("resize set 1000 700"));
        WaitUntil([&] {
            engine.ViewRectangle(origin, extent);
            return extent == Int2{1000, 666};
        });
        WaitUntil([&] {
            const std::optional<WindowState> resized = FindWindow();
            if (!resized || resized->content.width != 1000 || resized->content.height != 700) return false;
            shown = wayland::CaptureOutput(resized->content);
            return !shown.empty() && RowsAre(shown, 1000, 683, 699, 0);
        });
    });
    EXPECT_EQ(origin, (Int2{0, 17}));
    EXPECT_EQ(extent, (Int2{1000, 666}));
    ASSERT_EQ(shown.size(), 1000u * 700u);
    EXPECT_TRUE(RowsAre(shown, 1000, 0, 16, 0)) << "the bar above";
    EXPECT_TRUE(RowsAre(shown, 1000, 17, 682, 0xC86432)) << "the canvas";
    EXPECT_TRUE(RowsAre(shown, 1000, 683, 699, 0)) << "the bar below";
}

// Full screen covers the output, here with display sync on.
TEST(WaylandWindow, FullScreenCoversTheOutput) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(64, 48, 2, 2, true, true, false), Status::Succeeded);
    std::optional<WindowState> shown;
    Int2 origin, extent;
    RunWith(engine, [&] {
        WaitUntil([&] {
            shown = FindWindow();
            engine.ViewRectangle(origin, extent);
            return shown && shown->fullScreen && extent.y == 1080;
        });
    });
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->fullScreen);
    EXPECT_EQ(shown->content, (wayland::Box{0, 0, 1920, 1080}));
    // The view keeps the canvas's aspect inside the output.
    EXPECT_EQ(extent, (Int2{1440, 1080}));
    EXPECT_EQ(origin, (Int2{240, 0}));
}

// Full screen asked for at run time and left again, a new window scale and the program's
// title, as the compositor shows them.
TEST(WaylandWindow, WindowControlReachesTheCompositor) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(64, 48, 2, 2, false, false, false), Status::Succeeded);
    const auto contentIs = [](int width, int height) {
        const std::optional<WindowState> shown = FindWindow();
        return shown && !shown->fullScreen && shown->content.width == width && shown->content.height == height;
    };
    RunWith(engine, [&] {
        ASSERT_TRUE(WaitUntil([&] { return contentIs(128, 96); }));
        engine.SetFullscreen(true);
        Int2 origin, extent;
        EXPECT_TRUE(WaitUntil([&] {
            const std::optional<WindowState> shown = FindWindow();
            engine.ViewRectangle(origin, extent);
            return shown && shown->fullScreen && engine.IsFullscreen() && extent.y == 1080;
        }));
        engine.SetFullscreen(false);
        EXPECT_TRUE(WaitUntil([&] { return !engine.IsFullscreen() && contentIs(128, 96); }));
        ASSERT_EQ(engine.SetWindowScale(3, 2), Status::Succeeded);
        EXPECT_TRUE(WaitUntil([&] {
            engine.ViewRectangle(origin, extent);
            return contentIs(192, 96) && extent == Int2{192, 96};
        }));
        engine.SetWindowTitle("Paddle \xC3\xA9");
        EXPECT_TRUE(WaitUntil([&] {
            const std::optional<WindowState> shown = FindWindow();
            return shown && shown->title == "Paddle \xC3\xA9";
        }));
    });
}

}  // namespace
}  // namespace vok::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <wayland_seat_devices>\n", argv[0]);
        return 2;
    }
    const vok::testing::wayland::SeatDevices devices(argv[1]);
    if (!devices.Ready()) return 1;
    return RUN_ALL_TESTS();
}

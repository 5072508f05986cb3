#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine_probe.h"
#include "platform_x11.h"
#include "x11_display_support.h"

namespace vok::testing {
namespace {

XWindowId EngineWindow() { return XWindowId(static_cast<Platform_X11&>(*platformInstance).WindowId()); }

Int2 ClientSize(const XConnection& x) {
    int left = 0, top = 0, width = 0, height = 0;
    x.Geometry(EngineWindow(), left, top, width, height);
    return {width, height};
}

// Runs the engine with `user` on a thread of its own once the first frame has run, as a
// program's own thread would call the engine; the run ends when `user` returns.
void RunWithUser(EngineProbe& engine, const std::function<void()>& user) {
    std::atomic<int> frames{0};
    std::atomic<bool> stop{false};
    const auto onFrame = engine.onFrame;
    engine.onFrame = [&](float elapsed) {
        ++frames;
        return onFrame(elapsed) && !stop.load();
    };
    std::thread thread([&] {
        if (WaitUntil([&] { return frames.load() > 0; })) user();
        stop = true;
    });
    EXPECT_EQ(engine.Run(), Status::Succeeded);
    thread.join();
}

// Under a window manager: full screen and back through EWMH, as the manager reports it;
// a new window scale; the program's title in UTF-8.
TEST(X11WindowControl, FullScreenScaleAndTitleReachTheWindowManager) {
    XConnection x;
    int rootLeft = 0, rootTop = 0, screenWidth = 0, screenHeight = 0;
    x.Geometry(x.Root(), rootLeft, rootTop, screenWidth, screenHeight);
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(64, 48, 2, 2, false, false, false), Status::Succeeded);
    RunWithUser(engine, [&] {
        engine.SetFullscreen(true);
        EXPECT_TRUE(WaitUntil([&] { return engine.IsFullscreen() && ClientSize(x) == Int2{screenWidth, screenHeight}; }));
        Int2 origin, extent;
        EXPECT_TRUE(WaitUntil([&] {
            engine.ViewRectangle(origin, extent);
            return extent.y == screenHeight;
        }));

        engine.SetFullscreen(false);
        EXPECT_TRUE(WaitUntil([&] { return !engine.IsFullscreen() && ClientSize(x) == Int2{128, 96}; }));

        ASSERT_EQ(engine.SetWindowScale(3, 1), Status::Succeeded);
        EXPECT_TRUE(WaitUntil([&] { return ClientSize(x) == Int2{192, 48}; }));
        EXPECT_TRUE(WaitUntil([&] {
            engine.ViewRectangle(origin, extent);
            return extent == Int2{192, 48};
        }));

        engine.SetWindowTitle("Paddle \xC3\xA9\xC3\x9F");
        EXPECT_TRUE(WaitUntil([&] { return x.Property(EngineWindow(), "_NET_WM_NAME") == "Paddle \xC3\xA9\xC3\x9F"; }));
    });
}

// A window that is not resizable tells the window manager its one size, and keeps to it
// after a new scale.
TEST(X11WindowControl, AFixedWindowHasOneSize) {
    XConnection x;
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(50, 40, 2, 2, false, false, false, false), Status::Succeeded);
    const auto limits = [&] { return SizeLimits(x.get(), EngineWindow()); };
    RunWithUser(engine, [&] {
        EXPECT_TRUE(WaitUntil([&] { return limits() == std::array<int, 4>{100, 80, 100, 80}; }));
        ASSERT_EQ(engine.SetWindowScale(1, 1), Status::Succeeded);
        EXPECT_TRUE(WaitUntil([&] { return limits() == std::array<int, 4>{50, 40, 50, 40} && ClientSize(x) == Int2{50, 40}; }));
    });
}

// A locked pointer held in the window: each move to the screen's corner, past the window's
// edge, reaches the program as the motion from the window's centre, however often it
// comes; let go, the pointer reports positions again.
TEST(X11WindowControl, ALockedPointerMovesWithoutEnd) {
    XConnection x;
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(50, 40, 2, 2, false, false, false), Status::Succeeded);
    std::atomic<int> totalX{0}, totalY{0};
    engine.onFrame = [&](float) {
        const Int2 delta = engine.PointerDelta();
        totalX += delta.x;
        totalY += delta.y;
        return true;
    };
    RunWithUser(engine, [&] {
        engine.SetPointerLock(true);
        ASSERT_TRUE(WaitUntil([&] { return engine.IsPointerLocked(); }));
        // The lock's warp to the centre moves nothing.
        const int startX = totalX.load(), startY = totalY.load();
        for (int move = 1; move <= 4; ++move) {
            x.MovePointer(0, 0);
            EXPECT_TRUE(WaitUntil([&] {
                return totalX.load() - startX == -50 * move && totalY.load() - startY == -40 * move;
            })) << "move " << move << ": " << totalX.load() - startX << ", " << totalY.load() - startY;
        }
        engine.SetPointerLock(false);
        ASSERT_TRUE(WaitUntil([&] { return !engine.IsPointerLocked(); }));
        x.MovePointer(0, 0);
        EXPECT_TRUE(WaitUntil([&] { return !engine.IsPointerOverWindow() || engine.PointerClientPosition() != Int2{50, 40}; }));
    });
}

// Keys that the layout gives characters beyond ASCII type them: "é" and, with Shift,
// "ß" on one key, into a text entry that OnTextEntered receives whole.
TEST(X11TextInput, TheLayoutsCharactersReachTheTextEntry) {
    XConnection x;
    ASSERT_TRUE(BindKeySym(x.get(), 0xE9 /* eacute */, 0xDF /* ssharp */));
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(50, 40, 2, 2, false, false, false), Status::Succeeded);
    engine.KeepShortPresses(true);
    std::mutex lock;
    std::string entered;
    engine.onCreate = [&] {
        engine.StartTextEntry("");
        return true;
    };
    engine.onTextEntered = [&](std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        entered = text;
    };
    const auto tap = [&](unsigned long keySym) {
        x.Key(keySym, true);
        x.Key(keySym, false);
    };
    RunWithUser(engine, [&] {
        x.Focus(EngineWindow());
        ASSERT_TRUE(WaitUntil([&] { return engine.IsWindowFocused(); }));
        tap(0xE9);
        x.Key(0xFFE1 /* Shift_L */, true);
        tap(0xE9);
        x.Key(0xFFE1, false);
        tap(0x61 /* a */);
        tap(0xFF0D /* Return */);
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> guard(lock);
            return !entered.empty();
        }));
    });
    EXPECT_EQ(entered, "\xC3\xA9\xC3\x9F" "a");
}

}  // namespace
}  // namespace vok::testing

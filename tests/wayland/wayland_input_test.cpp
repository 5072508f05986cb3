// Keys, buttons, the wheel, the pointer and focus through the Wayland seat: the window
// driver presses keys on the seat's virtual keyboard and moves and clicks the pointer
// through sway's cursor commands.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <functional>
#include <thread>

#include "engine_probe.h"
#include "wayland_session.h"

namespace vok::testing {

namespace {

// Every engine key code, None included.
constexpr int kKeyCodes = int(KeyCode::RightSuper) + 1;

using namespace std::chrono_literals;

// An engine whose 128 x 96 window sits at (0, 0) of the output, whose frames publish the
// input state they see, and a user thread that drives the seat.
class WaylandInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(engine.Configure(64, 48, 2, 2, false, false, false), Status::Succeeded);
        engine.onFrame = [this](float) {
            for (int k = 0; k < kKeyCodes; ++k) keyDown[std::size_t(k)] = engine.KeyState(KeyCode(k)).isDown;
            for (int b = 0; b < 3; ++b) buttonDown[std::size_t(b)] = engine.MouseButtonState(b).isDown;
            wheelTotal += engine.WheelDelta();
            focused = engine.IsWindowFocused();
            pointerOver = engine.IsPointerOverWindow();
            {
                std::lock_guard<std::mutex> lock(pointerLock);
                pointer = engine.PointerPosition();
            }
            ++frames;
            return !stop.load();
        };
    }

    // Runs the engine while `script` plays on another thread, once the window has the focus.
    void RunWith(const std::function<void()>& script) {
        std::thread user([&] {
            if (!WaitUntil([&] { return frames.load() > 0 && wayland::FindWindow(); }))
                ADD_FAILURE() << "no window";
            else if (!WaitUntil([&] { return focused.load(); }))
                ADD_FAILURE() << "the window never had the focus";
            else
                script();
            stop = true;
        });
        EXPECT_EQ(engine.Run(), Status::Succeeded);
        user.join();
    }

    bool KeyBecomes(KeyCode key, bool down) {
        return WaitUntil([&] { return keyDown[std::size_t(key)].load() == down; });
    }

    Int2 Pointer() {
        std::lock_guard<std::mutex> lock(pointerLock);
        return pointer;
    }

    EngineProbe engine;
    wayland::WaylandWindowDriver driver;
    std::array<std::atomic<bool>, kKeyCodes> keyDown{};
    std::array<std::atomic<bool>, 3> buttonDown{};
    std::atomic<int> wheelTotal{0};
    std::atomic<bool> focused{false};
    std::atomic<bool> pointerOver{false};
    std::atomic<int> frames{0};
    std::atomic<bool> stop{false};
    std::mutex pointerLock;
    Int2 pointer{-1, -1};
};

struct KeyCase {
    const char* name;  // the X key symbol's name
    KeyCode expected;
};

TEST_F(WaylandInput, HeldKeysReachKeyStateThroughTheKeyMapAndComeUpOnce) {
    const KeyCase cases[] = {
        {"w", KeyCode::W},         {"Up", KeyCode::Up},
        {"F4", KeyCode::F4},       {"Shift_R", KeyCode::Shift},
        {"Shift_R", KeyCode::RightShift}, {"Alt_L", KeyCode::Alt},
        {"Control_R", KeyCode::RightControl}, {"KP_Multiply", KeyCode::PadMultiply},
        {"bracketleft", KeyCode::Oem4}, {"Return", KeyCode::Enter},
    };
    RunWith([&] {
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(driver.Key(c.name, true));
            EXPECT_TRUE(KeyBecomes(c.expected, true));
            // Watched, once seen, for longer than the compositor's repeat delay (600 ms):
            // no repeat may show as a release. The time is what is tested here.
            EXPECT_FALSE(WaitUntil([&] { return !keyDown[std::size_t(c.expected)].load(); }, 800ms))
                << "released while held";
            ASSERT_TRUE(driver.Key(c.name, false));
            EXPECT_TRUE(KeyBecomes(c.expected, false));
        }
    });
}

TEST_F(WaylandInput, PointerMovesClicksAndScrolls) {
    int afterUp = 0, afterDown = 0;
    RunWith([&] {
        // Window pixel (40, 30) is canvas pixel (20, 15) at 2 x 2.
        ASSERT_TRUE(driver.MovePointer(40, 30));
        EXPECT_TRUE(WaitUntil([&] { return pointerOver.load() && Pointer() == Int2{20, 15}; }))
            << Pointer().x << ", " << Pointer().y;
        const struct {
            int button;  // as X numbers them
            int index;
        } buttons[] = {{1, MouseLeft}, {3, MouseRight}, {2, MouseMiddle}};
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.button);
            ASSERT_TRUE(driver.Button(b.button, true));
            EXPECT_TRUE(WaitUntil([&] { return buttonDown[std::size_t(b.index)].load(); }));
            ASSERT_TRUE(driver.Button(b.button, false));
            EXPECT_TRUE(WaitUntil([&] { return !buttonDown[std::size_t(b.index)].load(); }));
        }
        // One wheel notch up (away from the user), then two down.
        driver.WheelNotch(true);
        WaitUntil([&] { return wheelTotal.load() != 0; });
        afterUp = wheelTotal.load();
        for (int i = 0; i < 2; ++i) driver.WheelNotch(false);
        WaitUntil([&] { return wheelTotal.load() < afterUp - 120; });
        afterDown = wheelTotal.load();
        ASSERT_TRUE(driver.MovePointer(600, 600));
        EXPECT_TRUE(WaitUntil([&] { return !pointerOver.load(); })) << "the pointer left the window";
    });
    EXPECT_EQ(afterUp, 120);
    EXPECT_EQ(afterDown, -120);
}

// Taps of 10 ms while each frame takes 30 ms: most fall between two frames. With short
// presses kept, every tap reads as one frame down and one frame up.
TEST_F(WaylandInput, KeptShortPressesReachTheProgramEveryTap) {
    std::atomic<int> keyTaps{0}, keyReleases{0}, buttonTaps{0}, buttonReleases{0};
    engine.KeepShortPresses(true);
    const auto publish = engine.onFrame;
    engine.onFrame = [&, publish](float elapsed) {
        keyTaps += engine.KeyState(KeyCode::Space).wentDown;
        keyReleases += engine.KeyState(KeyCode::Space).wentUp;
        buttonTaps += engine.MouseButtonState(MouseLeft).wentDown;
        buttonReleases += engine.MouseButtonState(MouseLeft).wentUp;
        // A program with slow frames: the time is what this test is about.
        std::this_thread::sleep_for(30ms);
        return publish(elapsed);
    };
    int keySeen = 0, buttonSeen = 0;
    RunWith([&] {
        for (int tap = 1; tap <= 100; ++tap) {
            ASSERT_TRUE(driver.Key("space", true));
            std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(driver.Key("space", false));
            // The next tap once this one has been read down and up.
            if (!WaitUntil([&] { return keyTaps.load() == tap && keyReleases.load() == tap; })) break;
            keySeen = tap;
        }
        ASSERT_TRUE(driver.MovePointer(40, 30));
        ASSERT_TRUE(WaitUntil([&] { return pointerOver.load(); }));
        for (int tap = 1; tap <= 20; ++tap) {
            ASSERT_TRUE(driver.Button(1, true));
            std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(driver.Button(1, false));
            if (!WaitUntil([&] { return buttonTaps.load() == tap && buttonReleases.load() == tap; })) break;
            buttonSeen = tap;
        }
    });
    EXPECT_EQ(keySeen, 100) << keyTaps << " presses and " << keyReleases << " releases read";
    EXPECT_EQ(buttonSeen, 20) << buttonTaps << " presses and " << buttonReleases << " releases read";
}

// Keys held when the window loses the focus are released: their releases go elsewhere.
TEST_F(WaylandInput, LosingTheFocusReleasesHeldKeys) {
    RunWith([&] {
        ASSERT_TRUE(driver.Key("d", true));
        ASSERT_TRUE(KeyBecomes(KeyCode::D, true));
        ASSERT_TRUE(wayland::WindowCommand("move scratchpad"));
        EXPECT_TRUE(WaitUntil([&] { return !focused.load(); }));
        EXPECT_TRUE(KeyBecomes(KeyCode::D, false)) << "still down while the key is held elsewhere";
        ASSERT_TRUE(wayland::WindowCommand("scratchpad show"));
        EXPECT_TRUE(WaitUntil([&] { return focused.load(); }));
        ASSERT_TRUE(driver.Key("d", false));
    });
}

}  // namespace
}  // namespace vok::testing

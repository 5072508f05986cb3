// Keys, buttons, the wheel, the pointer and focus through the Wayland seat: wtype types
// on the compositor's virtual keyboard, sway's cursor commands move and click the pointer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "engine_probe.h"
#include "wayland_session.h"

namespace vok::testing {

namespace {

using namespace std::chrono_literals;
using wayland::SwayCommand;

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// An engine whose 128 x 96 window sits at (0, 0) of the output, whose frames publish the
// input state they see, and a user thread that drives the seat.
class WaylandInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(engine.Configure(64, 48, 2, 2, false, false, false), Status::Succeeded);
        engine.onFrame = [this](float) {
            for (int k = 0; k < 97; ++k) keyDown[std::size_t(k)] = engine.KeyState(KeyCode(k)).isDown;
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
            if (!WaitUntil([&] { return frames.load() > 0 && wayland::FindWindow(); }, 10s))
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
    std::array<std::atomic<bool>, 97> keyDown{};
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
    const char* name;  // the key symbol's name, as wtype takes it
    KeyCode expected;
};

TEST_F(WaylandInput, HeldKeysReachKeyStateThroughTheKeyMapAndComeUpOnce) {
    const KeyCase cases[] = {
        {"w", KeyCode::W},         {"Up", KeyCode::Up},
        {"F4", KeyCode::F4},       {"Shift_R", KeyCode::Shift},
        {"Alt_L", KeyCode::None},  {"KP_Multiply", KeyCode::PadMultiply},
        {"bracketleft", KeyCode::Oem4}, {"Return", KeyCode::Enter},
    };
    RunWith([&] {
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Watched for longer than the compositor's repeat delay (600 ms): no repeat may
            // show. The hold leaves room for a slow first sight of the press (under
            // ThreadSanitizer on a busy machine it took over 200 ms).
            wayland::HeldKeys held({c.name}, 1600);
            EXPECT_TRUE(KeyBecomes(c.expected, true));
            EXPECT_FALSE(WaitUntil([&] { return !keyDown[std::size_t(c.expected)].load(); }, 800ms))
                << "released while held";
            EXPECT_TRUE(held.Released(5s));
            EXPECT_TRUE(KeyBecomes(c.expected, false));
        }
    });
}

TEST_F(WaylandInput, PointerMovesClicksAndScrolls) {
    int afterUp = 0, afterDown = 0;
    RunWith([&] {
        // Window pixel (40, 30) is canvas pixel (20, 15) at 2 x 2.
        ASSERT_TRUE(SwayCommand("seat - cursor set 40 30"));
        EXPECT_TRUE(WaitUntil([&] { return pointerOver.load() && Pointer() == Int2{20, 15}; }))
            << Pointer().x << ", " << Pointer().y;
        const struct {
            const char* button;
            int index;
        } buttons[] = {{"button1", MouseLeft}, {"button3", MouseRight}, {"button2", MouseMiddle}};
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.button);
            ASSERT_TRUE(SwayCommand(std::string("seat - cursor press ") + b.button));
            EXPECT_TRUE(WaitUntil([&] { return buttonDown[std::size_t(b.index)].load(); }));
            ASSERT_TRUE(SwayCommand(std::string("seat - cursor release ") + b.button));
            EXPECT_TRUE(WaitUntil([&] { return !buttonDown[std::size_t(b.index)].load(); }));
        }
        // One wheel notch up (away from the user), then two down: sway turns a press of
        // button 4 or 5 into one notch.
        SwayCommand("seat - cursor press button4");
        WaitUntil([&] { return wheelTotal.load() != 0; });
        afterUp = wheelTotal.load();
        for (int i = 0; i < 2; ++i) SwayCommand("seat - cursor press button5");
        WaitUntil([&] { return wheelTotal.load() < afterUp - 120; });
        afterDown = wheelTotal.load();
        ASSERT_TRUE(SwayCommand("seat - cursor set 600 600"));
        EXPECT_TRUE(WaitUntil([&] { return !pointerOver.load(); })) << "the pointer left the window";
    });
    EXPECT_EQ(afterUp, 120);
    EXPECT_EQ(afterDown, -120);
}

// Keys held when the window loses the focus are released: their releases go elsewhere.
TEST_F(WaylandInput, LosingTheFocusReleasesHeldKeys) {
    RunWith([&] {
        wayland::HeldKeys held({"d"}, 3000);
        ASSERT_TRUE(KeyBecomes(KeyCode::D, true));
        ASSERT_TRUE(wayland::WindowCommand("move scratchpad"));
        EXPECT_TRUE(WaitUntil([&] { return !focused.load(); }));
        EXPECT_TRUE(KeyBecomes(KeyCode::D, false)) << "still down while the key is held elsewhere";
        ASSERT_TRUE(wayland::WindowCommand("scratchpad show"));
        EXPECT_TRUE(WaitUntil([&] { return focused.load(); }));
    });
}

}  // namespace
}  // namespace vok::testing

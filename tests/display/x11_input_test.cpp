#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "engine_probe.h"
#include "platform_x11.h"
#include "x11_display_support.h"

#include <X11/keysym.h>

namespace vok::testing {
namespace {

// Every engine key code, None included.
constexpr int kKeyCodes = int(KeyCode::RightSuper) + 1;

XWindowId EngineWindow() { return XWindowId(static_cast<Platform_X11&>(*platformInstance).WindowId()); }

// An engine at (30, 30) whose frames publish the input state they see, and a user thread
// that drives it through XTest.
class X11Input : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(engine.Configure(64, 48, 2, 2, false, false, false), Status::Succeeded);
        engine.onFrame = [this](float) {
            for (int k = 0; k < kKeyCodes; ++k) keyDown[std::size_t(k)] = engine.KeyState(KeyCode(k)).isDown;
            for (int b = 0; b < 3; ++b) buttonDown[std::size_t(b)] = engine.MouseButtonState(b).isDown;
            wheelTotal += engine.WheelDelta();
            focused = engine.IsWindowFocused();
            pointerOver = engine.IsPointerOverWindow();
            ++frames;
            return !stop.load();
        };
    }

    // Runs the engine while `script` plays on another thread; the script's connection has
    // the window focused and the pointer over it.
    void RunWith(const std::function<void(XConnection&, XWindowId)>& script) {
        std::thread user([&] {
            XConnection x;
            if (WaitUntil([&] { return frames.load() > 0; })) {
                const XWindowId window = EngineWindow();
                x.MovePointer(30 + 10, 30 + 10);
                x.Focus(window);
                if (WaitUntil([&] { return focused.load(); })) script(x, window);
                else ADD_FAILURE() << "the window never had the focus";
            }
            stop = true;
        });
        EXPECT_EQ(engine.Run(), Status::Succeeded);
        user.join();
    }

    bool KeyBecomes(KeyCode key, bool down) {
        return WaitUntil([&] { return keyDown[std::size_t(key)].load() == down; }, std::chrono::seconds(5));
    }

    EngineProbe engine;
    std::array<std::atomic<bool>, kKeyCodes> keyDown{};
    std::array<std::atomic<bool>, 3> buttonDown{};
    std::atomic<int> wheelTotal{0};
    std::atomic<bool> focused{false};
    std::atomic<bool> pointerOver{false};
    std::atomic<int> frames{0};
    std::atomic<bool> stop{false};
};

struct KeyCase {
    unsigned long keySym;
    KeyCode expected;
};

TEST_F(X11Input, KeysReachKeyStateThroughTheKeyMap) {
    const KeyCase cases[] = {
        {XK_w, KeyCode::W},           {XK_Up, KeyCode::Up},         {XK_F4, KeyCode::F4},
        {XK_Shift_R, KeyCode::Shift}, {XK_Shift_R, KeyCode::RightShift}, {XK_Control_L, KeyCode::LeftControl},
        {XK_Alt_L, KeyCode::Alt},     {XK_Alt_L, KeyCode::LeftAlt}, {XK_Super_R, KeyCode::RightSuper},
        {XK_KP_Multiply, KeyCode::PadMultiply},
        {XK_bracketleft, KeyCode::Oem4}, {XK_Return, KeyCode::Enter},
    };
    std::vector<std::string> failures;
    RunWith([&](XConnection& x, XWindowId) {
        for (const KeyCase& c : cases) {
            x.Key(c.keySym, true);
            if (!KeyBecomes(c.expected, true)) failures.push_back("press of keysym " + std::to_string(c.keySym));
            x.Key(c.keySym, false);
            if (!KeyBecomes(c.expected, false)) failures.push_back("release of keysym " + std::to_string(c.keySym));
        }
        // The keypad's 5 follows Num Lock: Pad5 with it on, the keypad centre (no key) with it off.
        x.SetNumLock(true);
        x.Key(XK_KP_5, true);
        if (!KeyBecomes(KeyCode::Pad5, true)) failures.push_back("keypad 5 with Num Lock on");
        x.Key(XK_KP_5, false);
        KeyBecomes(KeyCode::Pad5, false);
        x.SetNumLock(false);
        x.Key(XK_KP_5, true);
        if (!KeyBecomes(KeyCode::None, true) || keyDown[std::size_t(KeyCode::Pad5)])
            failures.push_back("keypad 5 with Num Lock off");
        x.Key(XK_KP_5, false);
        KeyBecomes(KeyCode::None, false);
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST_F(X11Input, PointerButtonsAndWheel) {
    std::atomic<bool> moved{false}, signedWhileDragged{false}, left{false}, right{false}, middle{false};
    std::atomic<bool> wheelUp{false}, wheelDown{false}, leftWindow{false};
    RunWith([&](XConnection& x, XWindowId) {
        x.MovePointer(30 + 100, 30 + 50);
        moved = WaitUntil([&] { return engine.PointerClientPosition() == Int2{100, 50}; });
        // A drag keeps reporting positions outside the window, with their sign.
        x.Button(1, true);
        left = WaitUntil([&] { return buttonDown[0].load(); });
        x.MovePointer(10, 5);
        signedWhileDragged = WaitUntil([&] { return engine.PointerClientPosition() == Int2{-20, -25}; });
        x.Button(1, false);
        x.MovePointer(30 + 20, 30 + 20);
        x.Button(3, true);
        right = WaitUntil([&] { return buttonDown[1].load() && !buttonDown[0].load(); });
        x.Button(3, false);
        x.Button(2, true);
        middle = WaitUntil([&] { return buttonDown[2].load() && !buttonDown[1].load(); });
        x.Button(2, false);
        x.Button(4, true);
        x.Button(4, false);
        wheelUp = WaitUntil([&] { return wheelTotal.load() == 120; });
        for (int notch = 0; notch < 2; ++notch) {
            x.Button(5, true);
            x.Button(5, false);
        }
        wheelDown = WaitUntil([&] { return wheelTotal.load() == -120; });
        x.MovePointer(1000, 1000);
        leftWindow = WaitUntil([&] { return !pointerOver.load(); });
    });
    EXPECT_TRUE(moved);
    EXPECT_TRUE(left);
    EXPECT_TRUE(signedWhileDragged);
    EXPECT_TRUE(right);
    EXPECT_TRUE(middle);
    EXPECT_TRUE(wheelUp);
    EXPECT_TRUE(wheelDown);
    EXPECT_TRUE(leftWindow);
}

// A key and a button held while the focus goes elsewhere read as released: their
// releases go to the other window.
TEST_F(X11Input, FocusLossReleasesHeldKeysAndButtons) {
    std::atomic<bool> held{false}, released{false};
    RunWith([&](XConnection& x, XWindowId) {
        x.Key(XK_w, true);
        x.Button(3, true);
        held = KeyBecomes(KeyCode::W, true) && WaitUntil([&] { return buttonDown[1].load(); });
        x.Focus(x.Root());
        released = KeyBecomes(KeyCode::W, false) && WaitUntil([&] { return !buttonDown[1].load() && !focused.load(); });
        x.Key(XK_w, false);
        x.Button(3, false);
    });
    EXPECT_TRUE(held);
    EXPECT_TRUE(released);
}

// Taps of 10 ms while each frame takes 30 ms: most fall between two frames. With short
// presses kept, every tap reads as one frame down and one frame up.
TEST_F(X11Input, KeptShortPressesReachTheProgramEveryTap) {
    std::atomic<int> keyTaps{0}, keyReleases{0}, buttonTaps{0}, buttonReleases{0};
    engine.KeepShortPresses(true);
    const auto publish = engine.onFrame;
    engine.onFrame = [&, publish](float elapsed) {
        keyTaps += engine.KeyState(KeyCode::Space).wentDown;
        keyReleases += engine.KeyState(KeyCode::Space).wentUp;
        buttonTaps += engine.MouseButtonState(MouseLeft).wentDown;
        buttonReleases += engine.MouseButtonState(MouseLeft).wentUp;
        // A program with slow frames: the time is what this test is about.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return publish(elapsed);
    };
    int keySeen = 0, buttonSeen = 0;
    RunWith([&](XConnection& x, XWindowId) {
        for (int tap = 1; tap <= 100; ++tap) {
            x.Key(XK_space, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            x.Key(XK_space, false);
            // The next tap once this one has been read down and up.
            if (!WaitUntil([&] { return keyTaps.load() == tap && keyReleases.load() == tap; })) break;
            keySeen = tap;
        }
        for (int tap = 1; tap <= 20; ++tap) {
            x.Button(1, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            x.Button(1, false);
            if (!WaitUntil([&] { return buttonTaps.load() == tap && buttonReleases.load() == tap; })) break;
            buttonSeen = tap;
        }
    });
    EXPECT_EQ(keySeen, 100) << keyTaps << " presses and " << keyReleases << " releases read";
    EXPECT_EQ(buttonSeen, 20) << buttonTaps << " presses and " << buttonReleases << " releases read";
}

}  // namespace
}  // namespace vok::testing

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles.h"
#include "engine_probe.h"
#include "key_map.h"
#include "platform_windows.h"

namespace vok::testing {
namespace {

// A real window of the engine's class, and an engine (on the test doubles) that its
// messages reach. Tests hand messages to WindowProc directly and look at the engine.
class WindowProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        Int2 position{30, 30};
        Int2 size{320, 200};
        ASSERT_EQ(platform.OpenWindow(position, size, false), Status::Succeeded);
        window = platform.window;
        // Start from a quiet engine, whatever the system sent while creating the window.
        Pump();
        engine.ReleaseAllInputs();
        engine.FeedWindowFocus(false);
        engine.DeriveInputStates();
        engineRunning.store(true);
    }
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        Pump();
        engineRunning.store(false);
    }

    // Dispatches what is queued, and reports whether the quit message was among it.
    bool Pump() {
        bool quit = false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) quit = true;
            DispatchMessageW(&message);
        }
        return quit;
    }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return WindowProc(window, message, wParam, lParam);
    }

    // The key's level as the engine's next frame sees it.
    bool KeyDown(KeyCode key) {
        engine.DeriveInputStates();
        return engine.KeyState(key).isDown;
    }
    // The client size that the last size message reported, read from the view it fitted:
    // the default 256 x 240 canvas of 4 x 4 pixels, letterboxed and centred.
    void ExpectView(Int2 origin, Int2 extent) {
        Int2 gotOrigin, gotExtent;
        engine.ViewRectangle(gotOrigin, gotExtent);
        EXPECT_EQ(gotOrigin, origin);
        EXPECT_EQ(gotExtent, extent);
    }

    EngineProbe engine;
    Platform_Windows platform;
    HWND window = nullptr;
};

struct KeyMessage {
    UINT message;
    WPARAM virtualKey;
    LPARAM keyData;  // the repeat count 1, the scan code, the extended-key bit
    KeyCode key;
    bool down;
};

TEST_F(WindowProcTest, KeyMessagesReportTheMappedKey) {
    const LPARAM extended = LPARAM(1) << 24;
    const KeyMessage rows[] = {
        {WM_KEYDOWN, 'W', 1, KeyCode::W, true},
        {WM_KEYUP, 'W', 1, KeyCode::W, false},
        {WM_KEYDOWN, VK_LEFT, 1, KeyCode::Left, true},
        {WM_SYSKEYDOWN, VK_MENU, 0x38 << 16 | 1, KeyCode::LeftAlt, true},
        {WM_SYSKEYDOWN, VK_MENU, 0x38 << 16 | extended | 1, KeyCode::RightAlt, true},
        {WM_SYSKEYUP, VK_MENU, 0x38 << 16 | 1, KeyCode::Alt, true},
        {WM_SYSKEYUP, VK_MENU, 0x38 << 16 | extended | 1, KeyCode::Alt, false},
        {WM_KEYDOWN, VK_SHIFT, 0x36 << 16 | 1, KeyCode::RightShift, true},
        {WM_KEYDOWN, VK_SHIFT, 0x36 << 16 | 1, KeyCode::Shift, true},
        {WM_KEYUP, VK_SHIFT, 0x36 << 16 | 1, KeyCode::Shift, false},
        {WM_KEYDOWN, VK_CONTROL, 0x1D << 16 | extended | 1, KeyCode::RightControl, true},
        {WM_KEYDOWN, VK_CONTROL, 0x1D << 16 | extended | 1, KeyCode::LeftControl, false},
        {WM_KEYDOWN, VK_NUMPAD5, 1, KeyCode::Pad5, true},
        {WM_KEYDOWN, VK_CLEAR, 1, KeyCode::None, true},
        {WM_SYSKEYDOWN, VK_F10, 1, KeyCode::F10, true},
        {WM_SYSKEYUP, VK_F10, 1, KeyCode::F10, false},
    };
    for (const KeyMessage& row : rows) {
        EXPECT_EQ(Send(row.message, row.virtualKey, row.keyData), 0);
        EXPECT_EQ(KeyDown(row.key), row.down) << "message 0x" << std::hex << row.message << " key 0x" << row.virtualKey;
    }
    EXPECT_TRUE(KeyDown(KeyCode::Left));
}

TEST_F(WindowProcTest, AltF4NeverReachesTheDefaultHandling) {
    // Bit 29: Alt is held. The default handling would turn this into a close request.
    const LPARAM altHeld = LPARAM(1) << 29 | 1;
    EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_MENU, altHeld), 0);
    EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_F4, altHeld), 0);
    EXPECT_TRUE(KeyDown(KeyCode::F4));
    Pump();
    EXPECT_TRUE(engineRunning.load());
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowProcTest, MouseButtonsMapToZeroOneTwoAndOthersReportNothing) {
    const struct {
        UINT message;
        int32_t button;
        bool down;
    } rows[] = {
        {WM_LBUTTONDOWN, 0, true}, {WM_RBUTTONDOWN, 1, true}, {WM_MBUTTONDOWN, 2, true},
        {WM_LBUTTONUP, 0, false},  {WM_RBUTTONUP, 1, false},  {WM_MBUTTONUP, 2, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Send(row.message), 0);
        engine.DeriveInputStates();
        EXPECT_EQ(engine.MouseButtonState(row.button).isDown, row.down) << "message 0x" << std::hex << row.message;
    }
    // Double clicks (the class does not ask for them) and the extra buttons.
    Send(WM_LBUTTONDBLCLK);
    Send(WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1));
    engine.DeriveInputStates();
    for (int32_t button = 0; button < 5; ++button) EXPECT_FALSE(engine.MouseButtonState(button).isDown) << button;
}

TEST_F(WindowProcTest, PointerCoordinatesAreSigned16BitValues) {
    const struct {
        LPARAM lParam;
        Int2 expected;
    } rows[] = {
        {LPARAM(10) << 16 | 0xFFFD, {-3, 10}},
        {LPARAM(0xFFF6) << 16 | 5, {5, -10}},
        {LPARAM(0x7FFF) << 16 | 0x8000, {-32768, 32767}},
        {LPARAM(0xFFFFFFFF00000000ull) | LPARAM(200) << 16 | 100, {100, 200}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Send(WM_MOUSEMOVE, 0, row.lParam), 0);
        EXPECT_EQ(engine.PointerClientPosition(), row.expected) << std::hex << row.lParam;
    }
    EXPECT_TRUE(engine.IsPointerOverWindow());
    EXPECT_EQ(Send(WM_MOUSELEAVE), 0);
    EXPECT_FALSE(engine.IsPointerOverWindow());
}

// The pointer mode that SetPointerMode posts: a locked pointer is clipped to the client
// area, its position no longer follows mouse moves, and the cursor over the client area is
// hidden; let go, all comes back.
TEST_F(WindowProcTest, APointerModeLocksClipsAndHides) {
    ASSERT_EQ(platform.SetPointerMode(true, true), Status::Succeeded);
    Pump();
    EXPECT_TRUE(engine.IsPointerLocked());
    RECT client{};
    GetClientRect(window, &client);
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    MapWindowPoints(window, nullptr, corners, 2);
    RECT clip{};
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, corners[0].x);
    EXPECT_EQ(clip.top, corners[0].y);
    EXPECT_EQ(clip.right, corners[1].x);
    EXPECT_EQ(clip.bottom, corners[1].y);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 6));
    EXPECT_NE(engine.PointerClientPosition(), (Int2{5, 6}));
    EXPECT_EQ(Send(WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);

    ASSERT_EQ(platform.SetPointerMode(false, false), Status::Succeeded);
    Pump();
    EXPECT_FALSE(engine.IsPointerLocked());
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 6));
    EXPECT_EQ(engine.PointerClientPosition(), (Int2{5, 6}));
    EXPECT_EQ(Send(WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE) << "hidden, not locked";

    ASSERT_EQ(platform.SetPointerMode(true, false), Status::Succeeded);
    Pump();
    GetClipCursor(&clip);
    EXPECT_GT(clip.right - clip.left, client.right - client.left) << "the clip is gone";
}

// WM_CHAR's UTF-16 units become UTF-8 text: a character of the basic plane in one
// message, one beyond it as a surrogate pair; a lone low half and control characters type
// nothing.
TEST_F(WindowProcTest, CharacterMessagesTypeUtf8) {
    const struct {
        std::vector<WPARAM> units;
        std::string text;
    } rows[] = {
        {{L'a'}, "a"},
        {{0x00E9}, "\xC3\xA9"},
        {{0x00DF, 0x20AC}, "\xC3\x9F\xE2\x82\xAC"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDE00, L'\r', L'\b', 0x7F}, ""},
    };
    for (const auto& row : rows) {
        for (WPARAM unit : row.units) EXPECT_EQ(Send(WM_CHAR, unit, 1), 0);
        engine.DeriveInputStates();
        EXPECT_EQ(engine.TypedText(), row.text) << row.units.size() << " units";
    }
}

TEST_F(WindowProcTest, WheelDeltaIsTheSignedHighWord) {
    const WPARAM towardsUser = WPARAM(uint16_t(-120)) << 16 | MK_SHIFT;
    EXPECT_EQ(Send(WM_MOUSEWHEEL, towardsUser, 0), 0);
    engine.DeriveInputStates();
    EXPECT_EQ(engine.WheelDelta(), -120);
    Send(WM_MOUSEWHEEL, WPARAM(120) << 16);
    Send(WM_MOUSEWHEEL, WPARAM(120) << 16);
    engine.DeriveInputStates();
    EXPECT_EQ(engine.WheelDelta(), 240);
}

TEST_F(WindowProcTest, SizeMessagesResizeTheView) {
    EXPECT_EQ(Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 700)), 0);
    ExpectView({127, 0}, {746, 700});
    // Sizes are unsigned 16-bit values.
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(40000, 30000));
    ExpectView({4000, 0}, {32000, 30000});
    Send(WM_SIZE, SIZE_MINIMIZED, 0);
    ExpectView({0, 0}, {0, 0});
}

TEST_F(WindowProcTest, LosingTheFocusReleasesHeldKeysAndButtons) {
    EXPECT_EQ(Send(WM_SETFOCUS), 0);
    EXPECT_TRUE(engine.IsWindowFocused());
    Send(WM_KEYDOWN, 'W');
    Send(WM_LBUTTONDOWN);
    engine.DeriveInputStates();
    ASSERT_TRUE(engine.KeyState(KeyCode::W).isDown);

    EXPECT_EQ(Send(WM_KILLFOCUS), 0);
    EXPECT_FALSE(engine.IsWindowFocused());
    engine.DeriveInputStates();
    EXPECT_TRUE(engine.KeyState(KeyCode::W).wentUp);
    EXPECT_FALSE(engine.KeyState(KeyCode::W).isDown);
    EXPECT_FALSE(engine.MouseButtonState(0).isDown);
}

TEST_F(WindowProcTest, CloseOnlyAsksTheEngineToStop) {
    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_FALSE(engineRunning.load());
    EXPECT_FALSE(Pump());
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowProcTest, DestroyTwiceDestroysTheWindowAndQuitsHarmlessly) {
    EXPECT_EQ(Send(WM_DESTROY), 0);
    EXPECT_FALSE(IsWindow(window));
    // The stale handle, as a destroy message posted earlier would arrive.
    EXPECT_EQ(Send(WM_DESTROY), 0);
    EXPECT_TRUE(Pump());
}

TEST_F(WindowProcTest, OtherMessagesGetTheDefaultHandling) {
    EXPECT_TRUE(Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"title")));
    wchar_t text[16] = {};
    EXPECT_EQ(Send(WM_GETTEXT, 16, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_STREQ(text, L"title");
    // Characters come from TranslateMessage; the engine only follows key levels.
    Send(WM_CHAR, 'w');
    engine.DeriveInputStates();
    for (int key = 0; key < 256; ++key) EXPECT_FALSE(engine.KeyState(KeyCode(key)).isDown) << key;
}

}  // namespace
}  // namespace vok::testing

#include <gtest/gtest.h>

#include "engine_probe.h"
#include "gl_context.h"
#include "platform_windows.h"

namespace vok::testing {
namespace {

std::wstring TitleOf(HWND window) {
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

// A whole run on the Windows services: window, WGL renderer, message loop, engine thread.
TEST(WindowsRun, TheFirstFrameTitlesTheWindowAndACloseRequestEndsTheRunInOrder) {
    EngineProbe engine;
    engine.SetApplicationName("3D Engine");
    ASSERT_EQ(engine.Configure(720, 480, 2, 2, false, false, false), Status::Succeeded);
    auto& platform = static_cast<Platform_Windows&>(*platformInstance);

    int frames = 0;
    std::wstring titleInSecondFrame;
    RECT client{};
    bool contextCurrentInFrames = true;
    bool windowAtDestroy = false;
    engine.onFrame = [&](float) {
        ++frames;
        contextCurrentInFrames = contextCurrentInFrames && WglContextCalls().isCurrent();
        if (frames == 2) {
            titleInSecondFrame = TitleOf(platform.window);
            GetClientRect(platform.window, &client);
            // As the close button would: the window procedure only clears the running flag.
            PostMessageW(platform.window, WM_CLOSE, 0, 0);
        }
        return true;
    };
    engine.onDestroy = [&] {
        windowAtDestroy = IsWindow(platform.window) != FALSE;
        return true;
    };

    ASSERT_EQ(engine.Run(), Status::Succeeded);
    EXPECT_GE(frames, 2);
    EXPECT_EQ(titleInSecondFrame, L"Jorvel's kestrum - 3D Engine - FPS: 1");
    EXPECT_EQ(client.right, 1440);
    EXPECT_EQ(client.bottom, 960);
    EXPECT_TRUE(contextCurrentInFrames);
    EXPECT_TRUE(windowAtDestroy);
    // Run returns only after the window has been destroyed and the thread joined.
    EXPECT_FALSE(IsWindow(platform.window));
}

}  // namespace
}  // namespace vok::testing

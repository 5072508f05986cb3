/*
 * Opens real Win32 windows through Platform_Windows on the test's own thread and checks them with
 * Win32 queries, while the renderer behind it only records its calls. OpenWindow takes position
 * and size by reference and writes back what it used, so the tests check both variables
 * afterwards. Messages pile up in the thread's queue until EventLoop or TearDown takes them out.
 * The window class name is shared by the whole process, so a test that registers its own class
 * under it must remove it again.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "doubles.h"
#include "engine_probe.h"
#include "key_map.h"
#include "platform_windows.h"

namespace vok::testing {
namespace {

// Platform_Windows on its own, with the recording renderer of the test doubles behind it.
class PlatformWindowsTest : public ::testing::Test {
protected:
    // A test may have destroyed the window already while platform.window still holds the old
    // handle, so the handle is tested with IsWindow first.
    void TearDown() override {
        if (platform.window != nullptr && IsWindow(platform.window)) DestroyWindow(platform.window);
        // Emptying the queue also removes a leftover quit message, which would otherwise end the
        // next test's EventLoop before it had done its work.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }

    // The corner of the whole window, frame and caption included, in screen coordinates; the
    // client area starts further in when there is a frame.
    Int2 OuterTopLeft() {
        RECT frame{};
        GetWindowRect(platform.window, &frame);
        return {frame.left, frame.top};
    }

    // Members are destroyed in reverse order, so the platform goes before the engine probe.
    EngineProbe engine;
    Platform_Windows platform;
};

TEST_F(PlatformWindowsTest, WindowedOpensTheExactClientSizeAtThePosition) {
    // Starting from an empty map makes the count at the end prove that OpenWindow filled it.
    keyMap.clear();
    Int2 position{30, 30};
    Int2 size{1440, 960};
    ASSERT_EQ(platform.OpenWindow(position, size, false), Status::Succeeded);
    ASSERT_NE(platform.window, nullptr);
    EXPECT_EQ(position, (Int2{30, 30}));
    EXPECT_EQ(size, (Int2{1440, 960}));

    RECT client{};
    GetClientRect(platform.window, &client);
    // 1440 x 960 must be left inside the frame, so the outer window has to be larger than the size
    // asked for, while the position 30, 30 is that of the outer corner.
    EXPECT_EQ(client.right - client.left, 1440);
    EXPECT_EQ(client.bottom - client.top, 960);
    EXPECT_EQ(OuterTopLeft(), (Int2{30, 30}));

    wchar_t className[32] = {};
    GetClassNameW(platform.window, className, 32);
    EXPECT_STREQ(className, L"VOK_KESTRUM");
    // The class style is compared as a whole, so an added flag fails too. CS_OWNDC gives the
    // window one private device context that keeps its settings between uses.
    EXPECT_EQ(GetClassLongW(platform.window, GCL_STYLE), DWORD(CS_VREDRAW | CS_HREDRAW | CS_OWNDC));
    const LONG style = GetWindowLongW(platform.window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE),
              LONG(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE));
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(GetWindowTextLengthW(platform.window), 0);
    // 104 engine keys with one virtual key each, plus one entry that maps to None, make 105.
    EXPECT_EQ(keyMap.size(), 105u);
}

TEST_F(PlatformWindowsTest, FullScreenCoversTheMonitorFromTheOrigin) {
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless cbSize is set before the call.
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST), &monitor));
    // The values passed in differ from the expected 0, 0 and monitor size, so a call that left
    // them alone would fail.
    Int2 position{30, 30};
    Int2 size{1440, 960};
    ASSERT_EQ(platform.OpenWindow(position, size, true), Status::Succeeded);
    EXPECT_EQ(position, (Int2{0, 0}));
    // Right and bottom equal width and height only for a monitor whose top left corner is at 0, 0,
    // as the primary monitor's is.
    EXPECT_EQ(size, (Int2{monitor.rcMonitor.right, monitor.rcMonitor.bottom}));
    const LONG style = GetWindowLongW(platform.window, GWL_STYLE);
    EXPECT_NE(style & WS_POPUP, 0);
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME), 0);
    RECT client{};
    GetClientRect(platform.window, &client);
    EXPECT_EQ(client.right, size.x);
    EXPECT_EQ(client.bottom, size.y);
}

TEST_F(PlatformWindowsTest, SetTitleTakesUtf8) {
    Int2 position{30, 30};
    Int2 size{200, 100};
    ASSERT_EQ(platform.OpenWindow(position, size, false), Status::Succeeded);
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and \x9Fe would be one too large escape. The text has UTF-8 sequences of two, three
    // and four bytes; the last becomes a surrogate pair, so the title is 10 UTF-16 units long.
    EXPECT_EQ(platform.SetTitle("Gr\xC3\xB6\xC3\x9F" "e \xE5\xB1\xB1 \xF0\x9F\x98\x80"), Status::Succeeded);
    wchar_t title[32] = {};
    GetWindowTextW(platform.window, title, 32);
    EXPECT_STREQ(title, L"Gr\u00F6\u00DFe \u5C71 \U0001F600");
    // An empty title must replace the earlier one, not be ignored.
    EXPECT_EQ(platform.SetTitle(""), Status::Succeeded);
    EXPECT_EQ(GetWindowTextLengthW(platform.window), 0);
}

// Full screen at run time covers the monitor without a frame, and leaving it brings back
// the frame, place and size; a client size may be fixed or resizable.
TEST_F(PlatformWindowsTest, FullScreenAndClientSizeChangeAtRunTime) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST), &monitor));
    const auto clientSize = [&] {
        RECT client{};
        GetClientRect(platform.window, &client);
        return Int2{client.right - client.left, client.bottom - client.top};
    };
    const auto sizable = [&] { return (GetWindowLongW(platform.window, GWL_STYLE) & WS_THICKFRAME) != 0; };
    Int2 position{30, 30};
    Int2 size{200, 100};
    ASSERT_EQ(platform.OpenWindow(position, size, false), Status::Succeeded);

    // The window is open with its frame at this point, so this switch has to keep its place and
    // size for the way back.
    ASSERT_EQ(platform.SetFullScreen(true), Status::Succeeded);
    EXPECT_TRUE(engine.IsFullscreen());
    EXPECT_NE(GetWindowLongW(platform.window, GWL_STYLE) & WS_POPUP, 0);
    // Here the differences of the edges are used, so the check also holds for a monitor that does
    // not start at 0, 0.
    EXPECT_EQ(clientSize(), (Int2{monitor.rcMonitor.right - monitor.rcMonitor.left,
                                  monitor.rcMonitor.bottom - monitor.rcMonitor.top}));
    EXPECT_EQ(OuterTopLeft(), (Int2{monitor.rcMonitor.left, monitor.rcMonitor.top}));

    ASSERT_EQ(platform.SetFullScreen(false), Status::Succeeded);
    EXPECT_FALSE(engine.IsFullscreen());
    EXPECT_EQ(clientSize(), (Int2{200, 100}));
    EXPECT_EQ(OuterTopLeft(), (Int2{30, 30}));
    EXPECT_TRUE(sizable());

    // A fixed size drops WS_THICKFRAME, and the client area must still come out at exactly 300 x
    // 150 with the changed frame.
    ASSERT_EQ(platform.SetClientSize({300, 150}, false), Status::Succeeded);
    EXPECT_EQ(clientSize(), (Int2{300, 150}));
    EXPECT_FALSE(sizable());
    Int2 origin, extent;
    engine.ViewRectangle(origin, extent);
    // The engine's view has to follow the new client height.
    EXPECT_EQ(extent.y, 150);
    // The size stays the same and only the frame changes, so an equal size must not end the call
    // early.
    ASSERT_EQ(platform.SetClientSize({300, 150}, true), Status::Succeeded);
    EXPECT_EQ(clientSize(), (Int2{300, 150}));
    EXPECT_TRUE(sizable());
}

TEST_F(PlatformWindowsTest, OpenGraphicsSetsTheViewportOnlyWhenTheDeviceOpens) {
    Int2 position{30, 30};
    Int2 size{200, 100};
    ASSERT_EQ(platform.OpenWindow(position, size, false), Status::Succeeded);
    Int2 origin{10, 20};
    Int2 extent{300, 200};
    EXPECT_EQ(platform.OpenGraphics(false, true, origin, extent), Status::Succeeded);
    EXPECT_EQ(Renderer().Ops(), (std::vector<std::string>{"OpenDevice", "SetViewport"}));
    // The recorder keeps arguments as doubles: false and true become 0 and 1, in the order they
    // were passed.
    EXPECT_EQ(Renderer().calls[0].args, (std::vector<double>{0, 1}));
    EXPECT_EQ(Renderer().calls[1].args, (std::vector<double>{10, 20, 300, 200}));

    Renderer().Clear();
    // With the device refusing to open, the failure must be handed back and no SetViewport may
    // follow.
    Renderer().openDeviceResult = Status::Failed;
    EXPECT_EQ(platform.OpenGraphics(false, false, origin, extent), Status::Failed);
    EXPECT_EQ(Renderer().Ops(), (std::vector<std::string>{"OpenDevice"}));
}

TEST_F(PlatformWindowsTest, EndThreadClosesTheDeviceAndOnlyPostsTheDestroy) {
    Int2 position{30, 30};
    Int2 size{200, 100};
    ASSERT_EQ(platform.OpenWindow(position, size, false), Status::Succeeded);
    Renderer().Clear();
    EXPECT_EQ(platform.EndThread(), Status::Succeeded);
    EXPECT_EQ(Renderer().Ops(), (std::vector<std::string>{"CloseDevice"}));
    // The window outlives EndThread because its destruction is still waiting in the queue.
    EXPECT_TRUE(IsWindow(platform.window));
    // The event loop dispatches the posted destroy, then ends on the quit message.
    EXPECT_EQ(platform.EventLoop(), Status::Succeeded);
    EXPECT_FALSE(IsWindow(platform.window));
}

// A FALSE answer to WM_NCCREATE makes Windows abandon the window, and the creating call returns
// null. Other messages sent during creation get the default handling.
LRESULT CALLBACK RefuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) return FALSE;
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(PlatformWindowsTest, OpenWindowFailsWithOneLineWhenNoWindowIsCreated) {
    // A class of that name registered first is the one used: its procedure refuses.
    UnregisterClassW(L"VOK_KESTRUM", GetModuleHandleW(nullptr));
    WNDCLASSW refusing{};
    refusing.lpfnWndProc = RefuseCreation;
    refusing.hInstance = GetModuleHandleW(nullptr);
    refusing.lpszClassName = L"VOK_KESTRUM";
    // Registration returns 0 if the name is still taken, and the test would then not exercise the
    // refusal.
    ASSERT_NE(RegisterClassW(&refusing), 0);
    Int2 position{30, 30};
    Int2 size{200, 100};
    ::testing::internal::CaptureStderr();
    const Status status = platform.OpenWindow(position, size, false);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The name must be free again, or later tests would open their windows with the refusing
    // procedure.
    UnregisterClassW(L"VOK_KESTRUM", GetModuleHandleW(nullptr));
    EXPECT_EQ(status, Status::Failed);
    EXPECT_EQ(platform.window, nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the line may vary.
    EXPECT_EQ(printed.rfind("kestrum: cannot create the window", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

TEST_F(PlatformWindowsTest, TheStartAndEndOperationsAndPollingDoNothing) {
    EXPECT_EQ(platform.StartApplication(), Status::Succeeded);
    EXPECT_EQ(platform.StartThread(), Status::Succeeded);
    EXPECT_EQ(platform.PollSystemEvents(), Status::Succeeded);
    EXPECT_EQ(platform.EndApplication(), Status::Succeeded);
    // None of the four calls may open a window or reach the renderer.
    EXPECT_EQ(platform.window, nullptr);
    EXPECT_TRUE(Renderer().calls.empty());
}

}  // namespace
}  // namespace vok::testing

/*
 * Runs the viewer as a separate process and judges it from outside, by its window, title, pixels
 * and exit code. The window is found by process id and class name, and a title that is not empty
 * signals that a frame was presented. The client area is then copied with GDI and compared with a
 * stored image until it matches or time runs out. Last, a close message is posted and the process
 * must end by itself.
 */
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "golden_png.h"
#include "window_driver.h"
#include "source_path.h"

namespace vok::testing {
namespace {

const std::string kGolden = SourcePath("tests/golden/mountains_first_frame.png");
// Written only when the comparison fails, so that the two images can be compared by eye.
const std::string kActual = SourcePath("tests/golden/mountains_first_frame.windows.actual.png");

// Owns the process and thread handles, so a failed assertion cannot leave the viewer running. It
// is passed by reference, since a copy would close the handles twice.
struct Viewer {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;
    ~Viewer() {
        if (process.hProcess == nullptr) return;
        // A wait of 0 ms only asks whether the process is still running.
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
};

bool Start(Viewer& viewer) {
    // The empty wide literal in front makes the joined path literal wide. The path goes into a
    // string of its own because CreateProcessW may write to the command line it is given.
    std::wstring command = L"" KESTRUM_VIEWER_EXE;
    std::replace(command.begin(), command.end(), L'/', L'\\');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &viewer.process) != FALSE;
}

struct Search {
    DWORD processId;
    HWND found;
};

// Returning TRUE goes on to the next window and FALSE ends the enumeration, so the first match is
// kept.
BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (owner != search.processId || std::wstring(className) != L"VOK_KESTRUM") return TRUE;
    search.found = window;
    return FALSE;
}

std::wstring TitleOf(HWND window) {
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

// Waits until the viewer's window carries a frame-rate title: its first frame is shown.
std::wstring WaitForTitle(Viewer& viewer, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        Search search{viewer.process.dwProcessId, nullptr};
        // EnumWindows returns only after its last callback, so passing the address of a local is
        // enough.
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        viewer.window = search.found;
        if (viewer.window != nullptr) {
            const std::wstring title = TitleOf(viewer.window);
            if (!title.empty()) return title;
        }
        // This wait is also the pause between two looks. It ends the search early if the viewer
        // has exited, instead of using up the whole limit.
        if (WaitForSingleObject(viewer.process.hProcess, 100) != WAIT_TIMEOUT) break;
    }
    return std::wstring();
}

// What the window's client area shows, as a surface.
Surface Capture(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    Surface shot(client.right, client.bottom);
    const HDC source = GetDC(window);
    const HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot.width;
    // A negative height stores the top row first, as the surface does; a positive one would turn
    // the picture upside down.
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel the rows need no padding, so pixel i starts at byte 4 * i.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, source, 0, 0, SRCCOPY);
    // GDI may queue its drawing, so it must be flushed before the bits are read directly.
    GdiFlush();
    const auto* bgrx = static_cast<const uint8_t*>(bits);
    for (std::size_t i = 0; i < shot.pixels.size(); ++i)
        shot.pixels[i] = Rgba(bgrx[4 * i + 2], bgrx[4 * i + 1], bgrx[4 * i], 255);
    // A bitmap cannot be deleted while it is selected into a device context, so the previous one
    // goes back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return shot;
}

// viewer.exe on Wine: its window shows the mountains as the headless first frame has
// them (each canvas pixel as 2 x 2 window pixels), its title counts frames, and a close
// request ends it with exit code 0.
TEST(ViewerExe, ShowsTheMountainsTitlesTheWindowAndExitsZeroOnClose) {
    Surface golden;
    ASSERT_TRUE(ReadPng(kGolden, golden)) << "cannot read " << kGolden;

    Viewer viewer;
    ASSERT_TRUE(Start(viewer)) << "cannot start " << KESTRUM_VIEWER_EXE;
    const std::wstring title = WaitForTitle(viewer, std::chrono::seconds(90));
    ASSERT_NE(viewer.window, nullptr) << "no window appeared";
    // Only the start is compared, as the frame rate after it varies.
    EXPECT_EQ(title.rfind(L"Jorvel's kestrum - 3D Engine - FPS: ", 0), 0u);

    // The title is set after the first frame was presented; the swap may show it a little
    // later, so the window is read until it shows the frame (or a generous deadline passes).
    Surface shot;
    std::size_t differing = 0;
    const auto compare = [&] {
        shot = Capture(viewer.window);
        // A wrong size ends the comparison before golden.GetPixel could be asked for a pixel
        // outside the image; the size assertions after the wait report it.
        if (shot.width != 2 * golden.width || shot.height != 2 * golden.height) return false;
        differing = 0;
        for (int32_t y = 0; y < shot.height; ++y) {
            for (int32_t x = 0; x < shot.width; ++x) {
                const Rgba a = shot.GetPixel(x, y);
                // Halving maps 2 x 2 window pixels to one canvas pixel: x of 6 and 7 both read
                // column 3.
                const Rgba b = golden.GetPixel(x / 2, y / 2);
                const int most = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                // The channel that is furthest off decides, and a difference of up to 2 still
                // counts as equal.
                differing += most > 2;
            }
        }
        // At most one pixel in 1000 may differ. A 1440 x 960 window has 1382400 pixels, so 1382
        // may differ and 1383 may not.
        return differing * 1000 <= shot.pixels.size();
    };
    WaitUntil(compare, std::chrono::seconds(30), std::chrono::milliseconds(100));
    ASSERT_EQ(shot.width, 2 * golden.width);
    ASSERT_EQ(shot.height, 2 * golden.height);
    // The result of the wait is not used, so the same limit is applied again to the last capture.
    if (differing * 1000 > shot.pixels.size()) {
        WritePng(kActual, shot);
        ADD_FAILURE() << differing << " of " << shot.pixels.size() << " window pixels differ from " << kGolden
                      << "; the window is in " << kActual;
    }

    PostMessageW(viewer.window, WM_CLOSE, 0, 0);
    // The exit code means something only once the process has ended, so the test stops here if it
    // has not.
    ASSERT_EQ(WaitForSingleObject(viewer.process.hProcess, 30000), WAIT_OBJECT_0) << "still running after close";
    // Starting from 1 keeps a failed query from passing as a clean exit.
    DWORD exitCode = 1;
    GetExitCodeProcess(viewer.process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

}  // namespace
}  // namespace vok::testing

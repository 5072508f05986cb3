#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine_probe.h"
#include "process_support.h"
#include "x11_window_driver.h"

// Xlib defines macros such as Status and None that clash with the engine's names: it
// comes after every engine header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vok::testing {
namespace {

const char* examplePath = nullptr;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr std::chrono::milliseconds kPollInterval = 50ms;

// The console example as a child process with its standard output on a pipe.
class ExampleProcess {
public:
    bool Start(const char* path) {
        const StartedChild child = StartChild(path, {}, "", STDOUT_FILENO);
        pid = child.pid;
        output = child.output;
        return pid > 0;
    }

    // Reads standard output until it holds `text` or `seconds` pass (with 0, what is there).
    bool WaitForOutput(const std::string& text, double seconds) {
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
        return WaitUntil(
            [&] {
                char buffer[256];
                ssize_t n = 0;
                while ((n = read(output, buffer, sizeof buffer)) > 0) stdoutText.append(buffer, std::size_t(n));
                return stdoutText.find(text) != std::string::npos;
            },
            timeout, kPollInterval);
    }

    // True once the program has ended; its exit code is then in exitCode.
    bool Ended() {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        return pid <= 0;
    }

    // The exit code, or -1 when the program has not ended within `seconds`.
    int WaitForExit(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!Ended() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return pid <= 0 ? exitCode : -1;
    }

    ~ExampleProcess() { StopChild(pid, output); }

    pid_t pid = -1;
    int exitCode = -1;
    int output = -1;
    std::string stdoutText;
};

bool IsPromptYellow(uint32_t p) { return (p >> 16 & 255) > 200 && (p >> 8 & 255) > 200 && (p & 255) < 100; }

// The example's window is 720 x 480 view pixels: 26 console rows of 16 view pixels,
// the prompt on the last one, each glyph 8 x 16 view pixels starting one glyph in.
constexpr int kWidth = 720, kHeight = 480, kPromptX = 8, kPromptY = 26 * 16;

// Cells of `text` on the prompt line that differ from the font sheet's glyphs.
int PromptMismatches(const Picture& shot, const Surface& sheet, const std::string& text) {
    if (shot.width != kWidth) return -1;
    int mismatches = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const int cellX = (text[k] - 32) % 16 * 8, cellY = (text[k] - 32) / 16 * 8;
        bool same = true;
        for (int gy = 0; gy < 8; ++gy) {
            for (int gx = 0; gx < 8; ++gx) {
                const bool set = sheet.GetPixel(cellX + gx, cellY + gy).a != 0;
                const int x = kPromptX + int(k) * 8 + gx, y = kPromptY + gy * 2;
                same = same && IsPromptYellow(shot.At(x, y)) == set && IsPromptYellow(shot.At(x, y + 1)) == set;
            }
        }
        mismatches += !same;
    }
    return mismatches;
}

// Frames drawn since a key came up: the backdrop moves, so two changes of the picture are
// two frames, and the engine, which reads key levels once a frame, has seen the release.
bool ReleaseSeen(WindowDriver& driver) { return driver.WaitForFrames(2); }

TEST(ConsoleExample, TypedTextAppearsOnThePromptAndEnterEchoesIt) {
    ASSERT_NE(examplePath, nullptr) << "usage: console_display_tests <path of console_example>";
    EngineProbe fontEngine;
    fontEngine.BuildFontSheet();
    const Surface& sheet = *fontEngine.FontSheet().surface;

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display";
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) << "no XTest";

    ExampleProcess example;
    ASSERT_TRUE(example.Start(examplePath)) << examplePath;
    Window window = 0;
    WaitUntil(
        [&] {
            window = FindViewableEngineWindow(display, "Jorvel's kestrum - Console", TitleMatch::AtStart);
            return window != 0 || example.Ended();
        },
        20s, kPollInterval);
    ASSERT_NE(window, Window(0)) << "the example's window did not appear; exit code " << example.exitCode;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    ASSERT_EQ(attributes.width, kWidth);
    ASSERT_EQ(attributes.height, kHeight);
    X11WindowDriver driver(display, window);
    driver.Focus();

    Picture shot;
    const auto promptShows = [&](const std::string& text) {
        shot = driver.Capture();
        return PromptMismatches(shot, sheet, text) == 0;
    };
    EXPECT_TRUE(WaitUntil([&] { return promptShows(">"); }, 10s, kPollInterval)) << "no empty prompt";

    // Each letter must show on the prompt before the next is typed.
    std::string typedSoFar;
    const bool typed = driver.TypeChecked(
        "hello", [&](const std::string& sofar) { return promptShows(">" + sofar); }, [&] { return ReleaseSeen(driver); },
        &typedSoFar);
    // On a mismatch the screenshot goes beside the example, in the build folder.
    const std::string shotPath = std::string(examplePath).substr(0, std::string(examplePath).rfind('/') + 1) +
                                 "console_display_actual.ppm";
    if (!typed) shot.WritePpm(shotPath);
    EXPECT_TRUE(typed) << "\"" << typedSoFar << "\" showed, then " << PromptMismatches(shot, sheet, ">hello")
                       << " cells of \">hello\" differ from the font sheet; screenshot in " << shotPath;
    if (shot.width == kWidth) {
        // The block cursor stands in the cell after the text; nothing yellow lies beyond.
        const uint32_t cursor = shot.At(kPromptX + 6 * 8 + 3, kPromptY + 8);
        EXPECT_TRUE((cursor >> 16 & 255) < 60 && (cursor >> 8 & 255) > 100 && (cursor & 255) > 100) << std::hex << cursor;
        for (int x = kPromptX + 7 * 8; x < kPromptX + 12 * 8; ++x)
            for (int y = kPromptY; y < kPromptY + 16; ++y) ASSERT_FALSE(IsPromptYellow(shot.At(x, y))) << x << ", " << y;
    }

    EXPECT_TRUE(driver.HoldUntil({"Return"}, [&] { return example.WaitForOutput(">hello\n", 0); }))
        << "standard output: " << example.stdoutText;
    EXPECT_TRUE(WaitUntil([&] {
        return promptShows(">") && !IsPromptYellow(shot.At(kPromptX + 8 + 3, kPromptY + 6));
    }, 10s, kPollInterval)) << "the prompt was not emptied";

    ASSERT_TRUE(ReleaseSeen(driver));
    EXPECT_TRUE(driver.TypeChecked(
        "quit", [&](const std::string& sofar) { return promptShows(">" + sofar); }, [&] { return ReleaseSeen(driver); },
        &typedSoFar)) << "\"" << typedSoFar << "\" showed";
    EXPECT_TRUE(driver.HoldUntil({"Return"}, [&] { return example.WaitForOutput(">quit\n", 0); }))
        << "standard output: " << example.stdoutText;
    EXPECT_EQ(example.WaitForExit(20), 0);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace vok::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) vok::testing::examplePath = argv[1];
    return RUN_ALL_TESTS();
}

// Each example, and the viewer, in a real window: it draws, F12 saves the canvas it shows
// as a numbered PNG file in its working directory and says where on standard output, and
// closing the window ends it with exit code 0.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "golden_png.h"
#include "process_support.h"
#include "x11_window_driver.h"
#include "source_path.h"

// Xlib defines macros such as Status and None that clash with the engine's names: it
// comes after every engine header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vok::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
// How often a wait looks again.
constexpr std::chrono::milliseconds kPollInterval = 50ms;

// Target name -> program path, from the command line.
std::map<std::string, std::string> programPaths;

// A program as a child process in a working directory of its own, standard output on a pipe.
class Program {
public:
    bool Start(const std::string& path, const fs::path& directory, const std::vector<std::string>& environment = {}) {
        const StartedChild child = StartChild(path, environment, directory.string(), STDOUT_FILENO);
        pid = child.pid;
        output = child.output;
        return pid > 0;
    }

    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
        return WaitUntil(
            [&] {
                char buffer[256];
                ssize_t n = 0;
                while ((n = read(output, buffer, sizeof buffer)) > 0) stdoutText.append(buffer, std::size_t(n));
                return stdoutText.find(text) != std::string::npos;
            },
            timeout, kPollInterval);
    }

    bool Ended() {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return pid <= 0;
    }

    int WaitForExit(std::chrono::milliseconds timeout) {
        return WaitUntil([&] { return Ended(); }, timeout, kPollInterval) ? exitCode : -1;
    }

    ~Program() { StopChild(pid, output); }

    pid_t pid = -1;
    int exitCode = -1;
    int output = -1;
    std::string stdoutText;
};

// The window's pixels as opaque Rgba.
Surface Capture(Display* display, Window window, int width, int height) {
    const std::vector<uint32_t> pixels = WindowPixels(display, window, width, height);
    if (pixels.empty()) return Surface();
    Surface shot(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            shot.SetPixel(x, y, Rgba(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
        }
    }
    return shot;
}

// Window pixels that match the canvas pixel they show, each channel within `tolerance`.
double MatchingShare(const Surface& window, const Surface& canvas, int scale, int tolerance) {
    std::size_t matching = 0;
    for (int32_t y = 0; y < window.height; ++y) {
        for (int32_t x = 0; x < window.width; ++x) {
            const Rgba a = window.GetPixel(x, y), b = canvas.GetPixel(x / scale, y / scale);
            matching += std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
                        std::abs(a.b - b.b) <= tolerance;
        }
    }
    return double(matching) / double(window.pixels.size());
}

struct Case {
    const char* target;
    const char* title;
    Int2 canvas;
    int scale;
    // For a still picture: the share of window pixels that the screenshot must match. The
    // rest are decals (text), which screenshots leave out. 0: the picture moves.
    double stillShare;
    // The golden window picture of its first frame, and how far a channel may differ from it.
    const char* golden = nullptr;
    int goldenTolerance = 0;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.target; }

class ExampleInWindow : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Case& c = GetParam();
        if (programPaths.count(c.target) == 0) GTEST_SKIP() << c.target << " is not built";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) << "no XTest";
        folder = fs::temp_directory_path() / (std::string("kestrum_display_") + c.target);
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The viewer loads its mesh from the working directory, the sprites example its sheet.
        fs::create_directory_symlink(SourcePath("objs"), folder / "objs");
        fs::create_directory_symlink(SourcePath("examples"), folder / "examples");
    }

    void TearDown() override {
        if (display) XCloseDisplay(display);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Starts the program and waits until its window has drawn frames.
    void Open(const std::vector<std::string>& environment = {}) {
        const Case& c = GetParam();
        ASSERT_TRUE(program.Start(programPaths[c.target], folder, environment)) << programPaths[c.target];
        WaitUntil(
            [&] {
                window = FindViewableEngineWindow(display, std::string(" - ") + c.title, TitleMatch::Anywhere);
                return window != 0 || program.Ended();
            },
            30s, kPollInterval);
        ASSERT_NE(window, Window(0)) << "no window; exit code " << program.exitCode;
        // The frame count appears in the title after the first frame.
        ASSERT_TRUE(WaitUntil([&] { return WindowTitle(display, window).find("FPS:") != std::string::npos; }, 30s,
                              kPollInterval))
            << WindowTitle(display, window);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        width = attributes.width;
        height = attributes.height;
        driver.emplace(display, window);
        driver->Focus();
    }

    Display* display = nullptr;
    Window window = 0;
    int width = 0;
    int height = 0;
    fs::path folder;
    Program program;
    std::optional<X11WindowDriver> driver;
};

TEST_P(ExampleInWindow, DrawsSavesAScreenshotWithF12AndClosesCleanly) {
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(width, c.canvas.x * c.scale);
    ASSERT_EQ(height, c.canvas.y * c.scale);

    const fs::path saved = folder / "screenshot-0001.png";
    const std::string said = "Screenshot saved to " + saved.string() + "\n";
    ASSERT_TRUE(driver->HoldUntil({"F12"}, [&] { return program.WaitForOutput(said, 0ms); }))
        << "standard output: " << program.stdoutText;
    Surface shot;
    ASSERT_TRUE(ReadPng(saved.string(), shot)) << saved;
    EXPECT_EQ(shot.width, c.canvas.x);
    EXPECT_EQ(shot.height, c.canvas.y);
    std::size_t distinct = 0;
    for (const Rgba& p : shot.pixels) distinct += p != shot.pixels[0];
    EXPECT_GT(distinct, 0u) << "a screenshot of one colour";
    if (c.stillShare > 0.0) {
        // The window shows the saved frame once the buffer swap has reached the server.
        double share = 0.0;
        WaitUntil(
            [&] {
                share = MatchingShare(Capture(display, window, width, height), shot, c.scale, 2);
                return share >= c.stillShare;
            },
            kEffectDeadline, kPollInterval);
        EXPECT_GE(share, c.stillShare) << "the screenshot differs from the window";
    }

    // The next press takes the next number. A still picture does not show when a frame has
    // seen the release, so the key is pressed again until it does.
    EXPECT_TRUE(driver->PressUntil("F12", [&] { return program.WaitForOutput("screenshot-0002.png\n", 0ms); }))
        << "standard output: " << program.stdoutText;

    SendDeleteWindow(display, window);
    EXPECT_EQ(program.WaitForExit(30s), 0);
}

// With the clock held still, the window shows the example's golden first frame, which the
// headless backend composed: the same layers, text and decals, pixel for pixel. The console's
// background shades from one corner, and Mesa interpolates such colours in fixed point in
// some of its tiles, where the composition may differ by 1.
TEST_P(ExampleInWindow, ShowsTheHeadlessGoldenFrameWithTheClockHeldStill) {
    const Case& c = GetParam();
    if (c.golden == nullptr) GTEST_SKIP() << c.target << " has no golden window picture";
    Surface golden;
    ASSERT_TRUE(ReadPng(SourcePath(std::string("tests/golden/examples/") + c.golden + "_first_frame.png"), golden));
    ASSERT_NO_FATAL_FAILURE(Open({"KESTRUM_FRAME_SECONDS=0"}));
    // The pointer off the window, as the headless backend has it.
    Screen* screen = DefaultScreenOfDisplay(display);
    XTestFakeMotionEvent(display, -1, WidthOfScreen(screen) - 1, HeightOfScreen(screen) - 1, CurrentTime);
    XSync(display, False);
    ASSERT_EQ(golden.width, width);
    ASSERT_EQ(golden.height, height);
    int worst = 256;
    const auto differs = [&](const Surface& shown) {
        if (shown.width != golden.width || shown.height != golden.height) return 256;
        int most = 0;
        for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
            const Rgba a = shown.pixels[i], b = golden.pixels[i];
            most = std::max({most, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
        return most;
    };
    WaitUntil([&] { return (worst = differs(Capture(display, window, width, height))) <= c.goldenTolerance; },
              kEffectDeadline, kPollInterval);
    EXPECT_LE(worst, c.goldenTolerance) << "the window differs from the headless golden frame";
    SendDeleteWindow(display, window);
    EXPECT_EQ(program.WaitForExit(30s), 0);
}

// The input example shows a held key, a mouse button and the wheel as they happen.
TEST(InputExampleInWindow, ShowsKeysButtonsAndTheWheel) {
    ASSERT_EQ(programPaths.count("input_example"), 1u) << "input_example is not built";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display";
    const fs::path folder = fs::temp_directory_path() / "kestrum_display_input_events";
    fs::create_directories(folder);
    Program program;
    ASSERT_TRUE(program.Start(programPaths["input_example"], folder));
    Window window = 0;
    WaitUntil([&] { return (window = FindViewableEngineWindow(display, " - Input", TitleMatch::Anywhere)) != 0; }, 30s,
              kPollInterval);
    ASSERT_NE(window, Window(0));
    ASSERT_TRUE(
        WaitUntil([&] { return WindowTitle(display, window).find("FPS:") != std::string::npos; }, 30s, kPollInterval));
    X11WindowDriver driver(display, window);
    driver.Focus();
    ASSERT_TRUE(driver.MovePointer(100, 200));

    // Each act changes the picture, which is still in between.
    const auto changesAfter = [&](const std::function<bool()>& act) {
        const Picture before = driver.Settled();
        return act() && driver.WaitForChange(before);
    };
    EXPECT_TRUE(changesAfter([&] { return driver.Key("a", true); })) << "key A held";
    EXPECT_TRUE(changesAfter([&] { return driver.Key("a", false); })) << "key A released";
    EXPECT_TRUE(changesAfter([&] { return driver.Button(1, true); })) << "left button down";
    EXPECT_TRUE(changesAfter([&] { return driver.Button(1, false); })) << "left button up";
    EXPECT_TRUE(changesAfter([&] { return driver.WheelNotch(true); })) << "wheel up";
    EXPECT_TRUE(changesAfter([&] { return driver.MovePointer(300, 150); })) << "pointer moved";
    // L locks the pointer, whose moves then add up to the motion shown; L again lets it go.
    const auto tap = [&](const char* key) { return driver.Key(key, true) && driver.Key(key, false); };
    EXPECT_TRUE(changesAfter([&] { return tap("l"); })) << "pointer locked";
    EXPECT_TRUE(changesAfter([&] { return driver.MovePointer(10, 10); })) << "locked pointer moved";
    EXPECT_TRUE(changesAfter([&] { return tap("l"); })) << "pointer let go";
    // A key that the layout gives "é", and "ß" with Shift, types them into the text shown.
    ASSERT_TRUE(BindKeySym(display, 0xE9 /* eacute */, 0xDF /* ssharp */));
    EXPECT_TRUE(changesAfter([&] { return tap("eacute"); })) << "é typed";
    EXPECT_TRUE(changesAfter([&] {
        return driver.Key("Shift_L", true) && tap("eacute") && driver.Key("Shift_L", false);
    })) << "ß typed";
    // 2 shows each canvas pixel as 2 x 2 window pixels.
    ASSERT_TRUE(tap("2"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, window, &attributes) && attributes.width == 480 &&
                   attributes.height == 320;
        },
        30s, kPollInterval))
        << "window scale 2";

    SendDeleteWindow(display, window);
    EXPECT_EQ(program.WaitForExit(30s), 0);
    XCloseDisplay(display);
    fs::remove_all(folder);
}

// Canvas sizes and scales as each program configures them; the viewer and the drawing
// example show still pictures.
INSTANTIATE_TEST_SUITE_P(Programs, ExampleInWindow,
                         ::testing::Values(Case{"drawing_example", "Drawing", {320, 240}, 2, 0.95, "drawing"},
                                           Case{"layers_example", "Layers", {256, 200}, 3, 0.0, "layers"},
                                           Case{"input_example", "Input", {240, 160}, 3, 0.0, "input"},
                                           Case{"console_example", "Console", {360, 240}, 2, 0.0, "console", 1},
                                           Case{"sprites_example", "Sprites", {240, 160}, 3, 0.0, "sprites"},
                                           Case{"viewer", "3D Engine", {720, 480}, 2, 0.99}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.target); });

}  // namespace
}  // namespace vok::testing

// Arguments: <target>=<program path> for each program built.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos) vok::testing::programPaths[arg.substr(0, equals)] = arg.substr(equals + 1);
    }
    return RUN_ALL_TESTS();
}

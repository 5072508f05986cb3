// Each example, and the viewer, on the private compositor: it draws, F12 saves the canvas
// it shows and says where, closing the window ends it with exit code 0; the input example
// shows keys, buttons, the wheel and the pointer as they happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "golden_png.h"
#include "wayland_session.h"

namespace vok::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using wayland::Box;
using wayland::FindWindow;
using wayland::Program;
using wayland::WindowState;

// Target name -> program path, from the command line.
std::map<std::string, std::string> programPaths;

// Window pixels that match the canvas pixel they show, each channel within `tolerance`.
double MatchingShare(const std::vector<uint32_t>& window, const Box& box, const Surface& canvas, int scale,
                     int tolerance) {
    std::size_t matching = 0;
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            const uint32_t p = window[std::size_t(y) * std::size_t(box.width) + std::size_t(x)];
            const Rgba b = canvas.GetPixel(x / scale, y / scale);
            matching += std::abs(int(p >> 16 & 255) - b.r) <= tolerance &&
                        std::abs(int(p >> 8 & 255) - b.g) <= tolerance && std::abs(int(p & 255) - b.b) <= tolerance;
        }
    }
    return double(matching) / double(window.size());
}

// A program in a working directory of its own (which holds the viewer's objs/).
class Folder {
public:
    explicit Folder(const std::string& name) : path(fs::temp_directory_path() / ("kestrum_wayland_" + name)) {
        fs::remove_all(path);
        fs::create_directories(path);
        fs::create_directory_symlink(fs::current_path() / "objs", path / "objs");
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// The program's window once its title holds `title` and a frame count.
std::optional<WindowState> WaitForWindow(Program& program, const std::string& title) {
    std::optional<WindowState> window;
    WaitUntil(
        [&] {
            window = FindWindow();
            return program.Ended() || (window && window->title.find(" - " + title + " - FPS:") != std::string::npos);
        },
        30s, 50ms);
    return window && window->title.find(" - " + title + " - FPS:") != std::string::npos ? window : std::nullopt;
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

class ExampleOnWayland : public ::testing::TestWithParam<Case> {};

TEST_P(ExampleOnWayland, DrawsSavesAScreenshotWithF12AndClosesCleanly) {
    const Case& c = GetParam();
    if (programPaths.count(c.target) == 0) GTEST_SKIP() << c.target << " is not built";
    Folder folder(c.target);
    Program program(programPaths[c.target], {}, {}, folder.path.string());
    const std::optional<WindowState> window = WaitForWindow(program, c.title);
    ASSERT_TRUE(window.has_value()) << "no window; exit code " << program.exitCode << ", " << program.standardError;
    ASSERT_EQ(window->content.width, c.canvas.x * c.scale);
    ASSERT_EQ(window->content.height, c.canvas.y * c.scale);

    // The engine samples keys once a frame: the key is held until the program says it saved.
    const fs::path saved = folder.path / "screenshot-0001.png";
    wayland::WaylandWindowDriver driver;
    ASSERT_TRUE(driver.HoldUntil(
        {"F12"}, [&] { return program.WaitForOutput("Screenshot saved to " + saved.string() + "\n", 0ms); }))
        << "standard output: " << program.standardOutput;
    Surface shot;
    ASSERT_TRUE(ReadPng(saved.string(), shot)) << saved;
    EXPECT_EQ(shot.width, c.canvas.x);
    EXPECT_EQ(shot.height, c.canvas.y);
    std::size_t distinct = 0;
    for (const Rgba& p : shot.pixels) distinct += p != shot.pixels[0];
    EXPECT_GT(distinct, 0u) << "a screenshot of one colour";
    if (c.stillShare > 0.0) {
        // The compositor shows the saved frame a little after the program drew it.
        double share = 0.0;
        WaitUntil(
            [&] {
                const std::vector<uint32_t> onScreen = wayland::CaptureOutput(window->content);
                return !onScreen.empty() &&
                       (share = MatchingShare(onScreen, window->content, shot, c.scale, 2)) >= c.stillShare;
            },
            kEffectDeadline, 50ms);
        EXPECT_GE(share, c.stillShare) << "the screenshot differs from the window";
    }

    // A still picture does not show when a frame has seen the release, so the key is pressed
    // again until the next number comes.
    EXPECT_TRUE(driver.PressUntil("F12", [&] { return program.WaitForOutput("screenshot-0002.png\n", 0ms); }))
        << "standard output: " << program.standardOutput;

    ASSERT_TRUE(wayland::WindowCommand("kill"));
    EXPECT_EQ(program.WaitForExit(30s), 0);
    EXPECT_EQ(program.standardError, "");
}

// With the clock held still, the window shows the example's golden first frame, which the
// headless backend composed, pixel for pixel (the console's shaded background within 1, as
// on X11: Mesa interpolates such colours in fixed point in some of its tiles).
TEST_P(ExampleOnWayland, ShowsTheHeadlessGoldenFrameWithTheClockHeldStill) {
    const Case& c = GetParam();
    if (programPaths.count(c.target) == 0) GTEST_SKIP() << c.target << " is not built";
    if (c.golden == nullptr) GTEST_SKIP() << c.target << " has no golden window picture";
    Surface golden;
    ASSERT_TRUE(ReadPng((fs::current_path() / "tests/golden/examples" / (std::string(c.golden) + "_first_frame.png")).string(),
                        golden));
    Folder folder(c.target);
    Program program(programPaths[c.target], {}, {"KESTRUM_FRAME_SECONDS=0"}, folder.path.string());
    const std::optional<WindowState> window = WaitForWindow(program, c.title);
    ASSERT_TRUE(window.has_value()) << "no window; exit code " << program.exitCode << ", " << program.standardError;
    ASSERT_EQ(window->content.width, golden.width);
    ASSERT_EQ(window->content.height, golden.height);
    // The pointer off the window, as the headless backend has it.
    wayland::WaylandWindowDriver driver;
    ASSERT_TRUE(driver.MovePointer(window->content.width + 100, window->content.height + 100));
    int worst = 256;
    WaitUntil(
        [&] {
            const std::vector<uint32_t> shown = wayland::CaptureOutput(window->content);
            if (shown.size() != golden.pixels.size()) return false;
            worst = 0;
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const Rgba g = golden.pixels[i];
                worst = std::max({worst, std::abs(int(shown[i] >> 16 & 255) - g.r),
                                  std::abs(int(shown[i] >> 8 & 255) - g.g), std::abs(int(shown[i] & 255) - g.b)});
            }
            return worst <= c.goldenTolerance;
        },
        kEffectDeadline, 50ms);
    EXPECT_LE(worst, c.goldenTolerance) << "the window differs from the headless golden frame";
    ASSERT_TRUE(wayland::WindowCommand("kill"));
    EXPECT_EQ(program.WaitForExit(30s), 0);
}

// Canvas sizes and scales as each program configures them; the viewer and the drawing
// example show still pictures.
INSTANTIATE_TEST_SUITE_P(Programs, ExampleOnWayland,
                         ::testing::Values(Case{"drawing_example", "Drawing", {320, 240}, 2, 0.95, "drawing"},
                                           Case{"layers_example", "Layers", {256, 200}, 3, 0.0, "layers"},
                                           Case{"input_example", "Input", {240, 160}, 3, 0.0, "input"},
                                           Case{"console_example", "Console", {360, 240}, 2, 0.0, "console", 1},
                                           Case{"viewer", "3D Engine", {720, 480}, 2, 0.99}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.target); });

// The input example's picture changes with each key, button, wheel notch and pointer move.
TEST(InputExampleOnWayland, ShowsKeysButtonsTheWheelAndThePointer) {
    if (programPaths.count("input_example") == 0) GTEST_SKIP() << "input_example is not built";
    Folder folder("input_events");
    Program program(programPaths["input_example"], {}, {}, folder.path.string());
    const std::optional<WindowState> window = WaitForWindow(program, "Input");
    ASSERT_TRUE(window.has_value()) << program.standardError;
    wayland::WaylandWindowDriver driver;
    ASSERT_TRUE(driver.MovePointer(100, 200));

    // Each act changes the picture, which is still in between.
    const auto changesAfter = [&](const std::function<bool()>& act) {
        const Picture before = driver.Settled();
        return !before.Empty() && act() && driver.WaitForChange(before);
    };
    EXPECT_TRUE(changesAfter([&] { return driver.Key("a", true); })) << "key A held";
    EXPECT_TRUE(changesAfter([&] { return driver.Key("a", false); })) << "key A released";
    EXPECT_TRUE(changesAfter([&] { return driver.Button(1, true); })) << "left button down";
    EXPECT_TRUE(changesAfter([&] { return driver.Button(1, false); })) << "left button up";
    EXPECT_TRUE(changesAfter([&] { return driver.WheelNotch(true); })) << "wheel up";
    EXPECT_TRUE(changesAfter([&] { return driver.MovePointer(300, 150); })) << "pointer moved";
    // L locks the pointer and L again lets it go; 2 shows each canvas pixel as 2 x 2.
    const auto tap = [&](const char* key) { return driver.Key(key, true) && driver.Key(key, false); };
    EXPECT_TRUE(changesAfter([&] { return tap("l"); })) << "pointer locked";
    EXPECT_TRUE(changesAfter([&] { return tap("l"); })) << "pointer let go";
    ASSERT_TRUE(tap("2"));
    EXPECT_TRUE(WaitUntil([] {
        const std::optional<WindowState> shown = wayland::FindWindow();
        return shown && shown->content.width == 480 && shown->content.height == 320;
    })) << "window scale 2";
    // Away from the window again, where captures do not see the pointer.
    EXPECT_TRUE(changesAfter([] { return wayland::SwayCommand("seat - cursor set 1919 1079"); })) << "pointer left";

    ASSERT_TRUE(wayland::WindowCommand("kill"));
    EXPECT_EQ(program.WaitForExit(30s), 0);
}

}  // namespace
}  // namespace vok::testing

// Arguments: <wayland_seat_devices>, then <target>=<program path> for each program built.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <wayland_seat_devices> <target>=<path>...\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t equals = arg.find('=');
        // Absolute: the programs run in folders of their own.
        if (equals != std::string::npos)
            vok::testing::programPaths[arg.substr(0, equals)] = std::filesystem::absolute(arg.substr(equals + 1)).string();
    }
    const vok::testing::wayland::SeatDevices devices(argv[1]);
    if (!devices.Ready()) return 1;
    return RUN_ALL_TESTS();
}

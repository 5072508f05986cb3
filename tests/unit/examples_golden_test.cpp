// The first frame of each example as its window shows it (text and decals included),
// pictured with the headless backend and the clock held still, against its golden image.
// KESTRUM_REGENERATE_GOLDEN=1 rewrites the images instead.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "golden_png.h"
#include "source_path.h"

namespace vok::testing {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> programs;  // example name -> program path

class ExampleGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleGolden, FirstFrameMatchesTheGoldenImage) {
    const std::string& name = GetParam();
    if (programs.count(name) == 0) GTEST_SKIP() << name << " is not built";
    // A folder of the example's own: it loads its assets from examples/ in the working folder.
    const fs::path folder = fs::current_path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_directory_symlink(SourcePath("examples"), folder / "examples");
    const fs::path shot = folder / "first.png";
    const std::string command = "cd '" + folder.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY KESTRUM_PLATFORM=headless "
                                "KESTRUM_HEADLESS_FRAMES=1 KESTRUM_HEADLESS_SCREENSHOT=first.png KESTRUM_FRAME_SECONDS=0 '" +
                                programs[name] + "' >output.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " did not end with exit code 0";

    Surface frame, golden;
    ASSERT_TRUE(ReadPng(shot.string(), frame)) << "no screenshot from " << name;
    const std::string goldenPath = SourcePath("tests/golden/examples/" + name + "_first_frame.png");
    const char* regenerate = std::getenv("KESTRUM_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        ASSERT_TRUE(WritePng(goldenPath, frame));
        GTEST_SKIP() << "rewrote " << goldenPath;
    }
    ASSERT_TRUE(ReadPng(goldenPath, golden)) << "cannot read " << goldenPath;
    ASSERT_EQ(frame.width, golden.width);
    ASSERT_EQ(frame.height, golden.height);
    EXPECT_TRUE(frame.pixels == golden.pixels) << name << "'s first frame differs from " << goldenPath
                                               << "; it is in " << shot;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleGolden,
                         ::testing::Values("drawing", "layers", "input", "console", "sprites"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vok::testing

// Arguments: name=path for each example built.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int n = 1; n < argc; ++n) {
        const std::string argument = argv[n];
        const std::size_t equals = argument.find('=');
        if (equals != std::string::npos) vok::testing::programs[argument.substr(0, equals)] = argument.substr(equals + 1);
    }
    return RUN_ALL_TESTS();
}

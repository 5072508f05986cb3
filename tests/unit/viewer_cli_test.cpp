// The viewer's command line and its choice of backend, run as a user runs it: a child
// process in a scratch folder, without a display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "golden_png.h"

namespace vok::testing {
namespace {

namespace fs = std::filesystem;

std::string viewerPath;
std::string sourceDir;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ViewerCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = fs::temp_directory_path() / ("viewer_cli_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Runs the viewer in the scratch folder with no display server announced.
    Outcome Run(const std::string& environment, const std::string& arguments) {
        const std::string command = "cd '" + scratch.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " + environment +
                                    " '" + viewerPath + "' " + arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        Outcome outcome;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadAll(scratch / "out.txt");
        outcome.err = ReadAll(scratch / "err.txt");
        return outcome;
    }

    std::string Mesh() const { return "'" + sourceDir + "/objs/mountains.obj'"; }

    fs::path scratch;
};

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

TEST_F(ViewerCommandLine, HeadlessFirstFrameIsTheGoldenImage) {
    const Outcome run = Run("KESTRUM_PLATFORM=headless", Mesh() + " --frames 1 --screenshot first.png");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("1 frames, ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(" ms per frame\n"), std::string::npos) << run.out;
    EXPECT_EQ(Lines(run.out), 1) << run.out;

    Surface shot, golden;
    ASSERT_TRUE(ReadPng((scratch / "first.png").string(), shot));
    ASSERT_TRUE(ReadPng(sourceDir + "/tests/golden/mountains_first_frame.png", golden));
    ASSERT_EQ(shot.width, golden.width);
    ASSERT_EQ(shot.height, golden.height);
    EXPECT_TRUE(shot.pixels == golden.pixels);
}

TEST_F(ViewerCommandLine, FramesEndTheRunAndAreCounted) {
    const Outcome run = Run("KESTRUM_PLATFORM=headless", Mesh() + " --frames 5");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("5 frames, ", 0), 0u) << run.out;
}

TEST_F(ViewerCommandLine, BadOptionsPrintTheUsageAndExitWithTwo) {
    for (const char* arguments : {"--frames", "--frames 0", "--frames -3", "--frames 2x", "--screenshot", "--bogus",
                                  "a.obj b.obj"}) {
        const Outcome run = Run("KESTRUM_PLATFORM=headless", arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_EQ(run.err.rfind("viewer: ", 0), 0u) << arguments << ": " << run.err;
        EXPECT_NE(run.err.find("usage: viewer [MESH]"), std::string::npos) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
    }
    const Outcome help = Run("", "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: viewer [MESH]", 0), 0u) << help.out;
}

TEST_F(ViewerCommandLine, WithoutADisplayItSaysHowToRunHeadless) {
    const Outcome run = Run("", Mesh());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("kestrum: no display found", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("KESTRUM_PLATFORM=headless"), std::string::npos) << run.err;
}

TEST_F(ViewerCommandLine, AnUnknownBackendListsTheBuiltOnes) {
    const Outcome run = Run("KESTRUM_PLATFORM=nonsense", Mesh());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("nonsense"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("headless"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("x11"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vok::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: viewer_cli_tests VIEWER SOURCE_DIR\n");
        return 2;
    }
    vok::testing::viewerPath = argv[1];
    vok::testing::sourceDir = argv[2];
    return RUN_ALL_TESTS();
}

// The viewer program in a real window: its resident memory stays flat over a long run,
// and a bad mesh file leaves it running, with at most one warning line, until it is
// closed with exit code 0.
//
//   endurance_window_tests <viewer> --seconds=600
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "endurance_support.h"
#include "endurance_x11.h"

namespace vok::endurance {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string viewerPath;
long soakSeconds = 20;

// Waits for the viewer's window and its first title with a frame count.
unsigned long WaitForTitledWindow(XSession& x, Process& viewer) {
    unsigned long window = 0;
    WaitUntil(
        [&] {
            window = x.FindViewer();
            return viewer.Ended() || (window != 0 && FramesInTitle(x.Title(window)) > 0);
        },
        60s);
    return viewer.Ended() ? 0 : window;
}

TEST(WindowSoak, ResidentMemoryStaysFlat) {
    XSession x;
    Process viewer(viewerPath, fs::current_path());
    const unsigned long window = WaitForTitledWindow(x, viewer);
    ASSERT_NE(window, 0u) << "no viewer window; exit code " << viewer.exitCode << "\n" << viewer.standardError;

    // One sample a second; the first tenth of the run is the warm-up.
    std::vector<std::size_t> samples;
    long frames = 0;
    x.SelectTitleChanges(window);
    const auto start = std::chrono::steady_clock::now();
    for (long second = 1; second <= soakSeconds; ++second) {
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        x.DrainTitleChanges(window, [&](const std::string& title) { frames += FramesInTitle(title); });
        ASSERT_FALSE(viewer.Ended()) << "the viewer ended early: " << viewer.exitCode << "\n" << viewer.standardError;
        samples.push_back(ResidentBytes(viewer.Pid()));
    }
    const std::size_t first = samples[std::size_t(soakSeconds / 10)];
    const std::size_t last = samples.back();
    const std::size_t highest = *std::max_element(samples.begin(), samples.end());
    std::printf("%ld s, about %ld frames; resident after 1 s: %zu KiB, after %ld s: %zu KiB, at the end: %zu KiB "
                "(%+.0f KiB), highest %zu KiB\n",
                soakSeconds, frames, samples.front() / 1024, soakSeconds / 10 + 1, first / 1024, last / 1024,
                (double(last) - double(first)) / 1024.0, highest / 1024);

    x.SendDeleteWindow(window);
    EXPECT_EQ(viewer.WaitForExit(10s), 0);
    EXPECT_EQ(viewer.standardError, "");
    EXPECT_GT(frames, 0);
    EXPECT_LE(double(last) - double(first), 1024.0 * 1024.0) << "resident memory grew by more than 1 MiB";
}

// The real program with two bad files: one it cannot read and one of noise.
struct BadFile {
    const char* name;
    void (*make)(const fs::path& file);
    int warnings;
};

void PrintTo(const BadFile& bad, std::ostream* out) { *out << bad.name; }

const BadFile kBadFiles[] = {
    {"Directory", [](const fs::path& f) { fs::create_directory(f); }, 1},
    {"Noise",
     [](const fs::path& f) {
         std::mt19937 random(5);
         std::ofstream out(f, std::ios::binary);
         for (int i = 0; i < (1 << 18); ++i) out.put(i % 40 == 0 ? '\n' : i % 40 == 1 ? "vf"[random() % 2] : char(random()));
     },
     // What it could not read, told in one line.
     1},
};

class RealViewerBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(RealViewerBadFile, RunsUntilClosedWithAtMostOneWarning) {
    ScratchDirectory scratch;
    fs::create_directory(scratch.Path() / "objs");
    GetParam().make(scratch.Path() / "objs" / "mountains.obj");
    XSession x;
    Process viewer(viewerPath, scratch.Path());
    const unsigned long window = WaitForTitledWindow(x, viewer);
    ASSERT_NE(window, 0u) << "no viewer window; exit code " << viewer.exitCode << "\n" << viewer.standardError;
    x.SendDeleteWindow(window);
    EXPECT_EQ(viewer.WaitForExit(10s), 0);
    EXPECT_EQ(LineCount(viewer.standardError), GetParam().warnings) << viewer.standardError;
}

INSTANTIATE_TEST_SUITE_P(Files, RealViewerBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::endurance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s <viewer> [--seconds=N]\n", argv[0]);
        return 2;
    }
    vok::endurance::viewerPath = std::filesystem::absolute(argv[1]).string();
    vok::endurance::soakSeconds = std::max(10L, vok::endurance::CountOption(argc, argv, "seconds", 20));
    return RUN_ALL_TESTS();
}

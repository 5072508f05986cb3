// Every input that a fuzz target ever failed on (a crash, a timeout, running out of
// memory) is kept in tests/fuzz/regressions/<target>/ and replayed here, in the normal
// build, through what that target checks and with its limits: each must now pass, within
// two seconds.
// tools/fuzz-long.sh adds the findings it confirms.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive_input.h"
#include "headless_viewer.h"
#include "image_input.h"
#include "kestrum/backend.h"
#include "source_path.h"

namespace vok::endurance {
namespace {

namespace fs = std::filesystem;

// Engines made here draw without a window.
[[maybe_unused]] const bool headless = (SetBackendOverride(&HeadlessBackend()), true);

// The OBJ target's check: the text read into a small viewer of the viewer's shape, one frame.
std::string CheckObj(const std::string& text) {
    morvane::HeadlessViewer viewer(96, 64);
    viewer.ReadObj(text);
    viewer.Frame();
    return "";
}

// One fuzz target: its folder of findings and what it checks ("" when the input passes).
struct Target {
    const char* name;
    std::function<std::string(const std::string& bytes)> check;
};

const uint8_t* Bytes(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// The image targets differ only in their seeds: each input goes through the whole loader.
std::string CheckImage(const std::string& bytes) {
    const std::string scratch = (fs::temp_directory_path() / ("kestrum_regression_" + std::to_string(getpid()))).string();
    const std::string broken = fuzzing::CheckImageInput(Bytes(bytes), bytes.size(), scratch, fuzzing::FuzzLimits());
    fs::remove(scratch);
    return broken;
}

const Target kTargets[] = {
    {"obj_fuzz", CheckObj},
    {"image_png_fuzz", CheckImage},
    {"image_jpeg_fuzz", CheckImage},
    {"image_header_fuzz", CheckImage},
    {"archive_fuzz", [](const std::string& bytes) { return fuzzing::CheckArchiveInput(Bytes(bytes), bytes.size(), fuzzing::FuzzLimits()); }},
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

class FuzzRegressionTest : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegressionTest, EveryFindingNowPassesWithinTwoSeconds) {
    const fs::path folder = fs::path(testing::SourcePath("tests/fuzz/regressions")) / GetParam().name;
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
    if (files.empty()) GTEST_SKIP() << "no findings for " << GetParam().name;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(GetParam().check(bytes), "");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::endurance

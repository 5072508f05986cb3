// Every committed fuzz seed decodes or fails, cleanly and within a second.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_input.h"
#include "image_input.h"
#include "source_path.h"

namespace vok {
namespace {

namespace fs = std::filesystem;

// Uses the steady clock, which changes to the system time do not move.
long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

// Looks at one folder without going into subfolders, in no fixed order. The iterator throws if the
// folder is not there.
std::vector<fs::path> CorpusFiles(const std::string& name) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(vok::testing::SourcePath("tests/fuzz/corpus")) / name)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The check returns an empty string when all is well and otherwise text that says what went wrong,
// which the failed comparison prints.
template <typename Check>
void ReplayCorpus(const std::string& name, Check check) {
    const std::vector<fs::path> files = CorpusFiles(name);
    // Without this an empty folder would pass, as the loop would have nothing to test.
    EXPECT_FALSE(files.empty()) << "no seeds in " << name;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = Contents(file);
        // Started after the file is read, so disk time does not count toward the second.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
        EXPECT_LT(MillisecondsSince(start), 1000);
    }
}

class ImageCorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ImageCorpusTest, EverySeedDecodesOrFailsWithinASecond) {
    // The process id and the parameter keep the scratch files of tests running side by side apart.
    const std::string scratch =
        (fs::temp_directory_path() / ("kestrum_corpus_" + std::to_string(getpid()) + "_" + GetParam())).string();
    ReplayCorpus(GetParam(), [&](const uint8_t* data, std::size_t size) {
        return fuzzing::CheckImageInput(data, size, scratch);
    });
    // Does no harm if the file was not created: remove then just returns false.
    fs::remove(scratch);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageCorpusTest, ::testing::Values("png", "jpeg", "header"));

TEST(ArchiveCorpusTest, EverySeedReadsOrFailsWithinASecond) {
    ReplayCorpus("archive", [](const uint8_t* data, std::size_t size) { return fuzzing::CheckArchiveInput(data, size); });
}

}  // namespace
}  // namespace vok

// Writes the image and archive fuzz seeds: image_seed_writer <corpus directory>
// (tests/fuzz/corpus), into its png/, jpeg/, header/ (the other formats whose header the
// loaders read) and archive/ folders.
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive_input.h"
#include "image_fixtures.h"

namespace fs = std::filesystem;
using vok::testing::Bytes;

namespace {

// Creates the folder on first use, so the corpus directory need not exist beforehand. A seed of
// the same name is written to the same path.
void Write(const fs::path& directory, const std::string& name, const Bytes& bytes) {
    fs::create_directories(directory);
    vok::testing::WriteFile((directory / name).string(), bytes);
}

Bytes Archive(const vok::fuzzing::ArchiveInput& input) {
    const std::string text = vok::fuzzing::FormatArchiveInput(input);
    return Bytes(text.begin(), text.end());
}

// Each entry is a name with a size and an offset into `file`. The archives share one input object,
// whose contents are changed between the writes.
void WriteArchives(const fs::path& directory) {
    const Bytes png = vok::testing::RedAndBluePng();
    const Bytes jpeg = vok::testing::EncodeJpeg(vok::testing::PatternJpeg(16, 8, 3));
    vok::fuzzing::ArchiveInput input;
    input.file = "HDR";
    // The offset is the length of `file` before the image is appended, so the entry has to be
    // added first. The three header bytes put the first image at offset 3, not 0.
    input.entries.push_back({"a.png", {uint32_t(png.size()), uint32_t(input.file.size())}});
    input.file.append(png.begin(), png.end());
    input.entries.push_back({"b.jpg", {uint32_t(jpeg.size()), uint32_t(input.file.size())}});
    input.file.append(jpeg.begin(), jpeg.end());
    Write(directory, "two_entries.bin", Archive(input));

    // The file bytes stay and only the entries change. The first size plus its offset wraps to 2
    // in 32 bits, the second entry starts far past the end, and the third stays inside the file
    // but holds just the first 20 bytes of the PNG.
    input.entries = {{"forged", {0xFFFFFFFF, 3}}, {"past_end", {16, 0xFFFFFF00}}, {"cut", {20, 3}}};
    Write(directory, "forged_sizes.bin", Archive(input));

    // A whole PNG as the file, with no entry pointing at it.
    Write(directory, "no_entries.bin", Archive(vok::fuzzing::ArchiveInput{{}, std::string(png.begin(), png.end())}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1];
    for (const auto& png : vok::testing::PngCases()) Write(corpus / "png", png.name + ".png", png.bytes);
    for (const auto& jpeg : vok::testing::JpegCases()) {
        Write(corpus / "jpeg", jpeg.name + ".jpg", vok::testing::EncodeJpeg(jpeg.fixture));
    }
    for (const auto& cmyk : vok::testing::CmykCases()) {
        Write(corpus / "jpeg", cmyk.name + ".jpg", vok::testing::EncodeJpeg(cmyk.fixture));
    }
    for (const auto& bad : vok::testing::BadCases()) {
        // The name's prefix decides both the folder and the extension.
        const bool jpeg = bad.name.rfind("jpeg", 0) == 0;
        Write(corpus / (jpeg ? "jpeg" : "png"), bad.name + (jpeg ? ".jpg" : ".png"), bad.bytes);
    }
    for (const auto& seed : vok::testing::HeaderSeeds()) Write(corpus / "header", seed.name, seed.bytes);
    WriteArchives(corpus / "archive");
    return 0;
}

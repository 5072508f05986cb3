// The streaming PNG decoder that the Windows loader uses, against the libpng loader on
// every fixture: the same pixels, and failure on every damaged or hostile file.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "image_loader_sink.h"
#include "png_stream_decoder.h"
#include "source_path.h"

namespace vok {
namespace {

using testing::Bytes;

// Hands the bytes over in pieces of `piece` bytes, as a file stream would.
bool Decode(const Bytes& bytes, Surface& surface, std::size_t piece = 4096) {
    // Position of the next byte to hand over. The lambda below changes it through its reference
    // capture, so each call continues where the previous one stopped.
    std::size_t at = 0;
    // The reader gives the smallest of what was asked for, one piece and what is left, so it may
    // give less than asked, and 0 once the bytes run out. With 10 bytes, a piece of 4 and requests
    // of 8, the calls return 4, 4, 2 and then 0. Since `at` never passes the size, the subtraction
    // cannot wrap.
    const PngByteReader read = [&](uint8_t* out, std::size_t count) {
        const std::size_t n = std::min({count, piece, bytes.size() - at});
        std::memcpy(out, bytes.data() + at, n);
        at += n;
        return n;
    };
    uint32_t width = 0, height = 0;
    // The same surface is decoded into twice by the fixture test, so pixels of an earlier run must
    // not count towards the next comparison.
    surface.pixels.clear();
    const bool decoded = DecodePngStream(read, kestrumDecodeLimits, surface.pixels, width, height);
    // The size is copied whether or not the decode succeeded; a caller may rely on it only after a
    // true result.
    surface.width = int32_t(width);
    surface.height = int32_t(height);
    return decoded;
}

// Gathers the named fixtures, a generated image for each legal pair of colour type and depth, and
// two large files, then decodes each with both decoders. The libpng result is the reference.
TEST(PngStreamTest, GivesWhatLibpngGivesOnEveryFixture) {
    ImageLoader_Sink loader(&KestrumDecodePng, &KestrumDecodeJpeg);
    std::vector<testing::BadCase> images;
    for (const testing::PngCase& png : testing::PngCases()) images.push_back({png.name, png.bytes});
    // Every colour type at 8 and 16 bits, interlaced or not, with every filter in use.
    for (const int colourType : {0, 2, 3, 4, 6}) {
        for (const int depth : {1, 2, 4, 8, 16}) {
            for (const bool interlaced : {false, true}) {
                testing::PngFixture fixture;
                fixture.width = 37;
                fixture.height = 11;
                fixture.colourType = colourType;
                fixture.bitDepth = depth;
                fixture.interlaced = interlaced;
                // Samples per pixel, indexed by the PNG colour type. Types 1 and 5 do not exist
                // and hold 0; the loop never asks for them.
                const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
                // PNG allows palette indices of up to 8 bits, and depths below 8 only for grey and
                // palette images. The other pairs are skipped because no valid file has them.
                if ((colourType == 3 && depth == 16) || (colourType != 0 && colourType != 3 && depth < 8)) continue;
                // Rows are padded to whole bytes: 37 grey pixels of 1 bit take (37 + 7) / 8 = 5
                // bytes, and 37 RGB pixels of 16 bits take 222.
                const std::size_t rowBytes = (std::size_t(fixture.width) * channels[colourType] * depth + 7) / 8;
                // The i / 7 term shifts the sequence, so the bytes do not simply repeat every 256
                // and a misplaced row or sample shows up.
                for (std::size_t i = 0; i < rowBytes * fixture.height; ++i) fixture.rows.push_back(uint8_t(i * 37 + i / 7));
                if (colourType == 3) {
                    // One entry short of the depth's reach: the last index is past the palette.
                    const int entries = std::max(1, (1 << depth) - 1);
                    // The three channels run at different rates, so a wrong index or swapped
                    // channels changes the colour.
                    for (int i = 0; i < entries; ++i)
                        fixture.palette.insert(fixture.palette.end(), {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7)});
                    fixture.transparency = {0, 50, 100, 150};
                    // A palette image may not list more alpha values than it has colours. Depth 1
                    // has one entry here and keeps one alpha, depth 2 keeps three, and the deeper
                    // ones keep all four.
                    fixture.transparency.resize(std::size_t(std::min(entries, 4)));
                } else if (colourType == 0) {
                    // One grey level, stored as two bytes with the high byte first, is
                    // transparent. Below 8 bits the level must fit the depth, hence 1. At 8 bits
                    // the second pixel of the first row has the value 37 and so matches.
                    fixture.transparency = {0, uint8_t(depth < 8 ? 1 : 37)};
                } else if (colourType == 2) {
                    fixture.transparency = {0, 37, 0, 74, 0, 111};
                }
                images.push_back({"type " + std::to_string(colourType) + " depth " + std::to_string(depth) +
                                      (interlaced ? " interlaced" : ""),
                                  testing::EncodePng(fixture)});
            }
        }
    }
    // Large ones, with long runs of real deflate data.
    for (const bool interlaced : {false, true}) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("kestrum_png_stream_" + std::to_string(getpid()) + ".png")).string();
        // The process id in the name keeps test runs at the same time from overwriting each
        // other's file.
        testing::WriteLargePng(path, 1500, 1000, interlaced);
        std::ifstream in(path, std::ios::binary);
        images.push_back({interlaced ? "large interlaced" : "large",
                          Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
        std::filesystem::remove(path);
    }
    // The loops above alone add 30 small images and 2 large ones, so a condition that skips too
    // many combinations fails here.
    EXPECT_GT(images.size(), 30u);
    for (const auto& image : images) {
        SCOPED_TRACE(image.name);
        Surface expected, actual;
        ASSERT_EQ(loader.ReadImageFromMemory(expected, image.bytes.data(), image.bytes.size()), Status::Succeeded);
        // Pieces of one byte split every multi-byte field and every compressed run across reads;
        // 4096 is the ordinary case.
        for (const std::size_t piece : {std::size_t(1), std::size_t(4096)}) {
            ASSERT_TRUE(Decode(image.bytes, actual, piece));
            EXPECT_EQ(actual.width, expected.width);
            EXPECT_EQ(actual.height, expected.height);
            EXPECT_TRUE(actual.pixels == expected.pixels);
        }
    }
}

TEST(PngStreamTest, RefusesWhatLibpngRefuses) {
    for (const testing::BadCase& bad : testing::BadCases()) {
        // The bad cases are shared with the JPEG loader and told apart by the start of the name.
        if (bad.name.rfind("jpeg", 0) == 0) continue;
        SCOPED_TRACE(bad.name);
        Surface surface;
        EXPECT_FALSE(Decode(bad.bytes, surface));
    }
    // The fuzzers' PNG seeds and findings: both decode, or both refuse.
    ImageLoader_Sink loader(&KestrumDecodePng, &KestrumDecodeJpeg);
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(testing::SourcePath("tests/fuzz/corpus/png")))) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Surface expected, actual;
        // No verdict is written down for corpus files; libpng's answer decides, so a new file can
        // be added to the folder without touching the test.
        const bool expectedDecoded = loader.ReadImageFromMemory(expected, bytes.data(), bytes.size()) == Status::Succeeded;
        EXPECT_EQ(Decode(bytes, actual), expectedDecoded);
        if (expectedDecoded) {
            EXPECT_TRUE(actual.pixels == expected.pixels);
        }
    }
    const Bytes png = testing::RedAndBluePng();
    // Tries each proper prefix, from no bytes at all to the file without its last byte. Even a cut
    // after the last pixel data must fail, so the decoder has to read through to the end of the
    // file.
    for (std::size_t cut = 0; cut < png.size(); ++cut) {
        Surface surface;
        EXPECT_FALSE(Decode(Bytes(png.begin(), png.begin() + long(cut)), surface)) << cut;
    }
}

}  // namespace
}  // namespace vok

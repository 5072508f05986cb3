// The front half's rules, seen by a back end: a stub decoder that any loader could be.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <png.h>

#include "image_fixtures.h"
#include "image_front.h"
#include "image_input.h"

namespace vok {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// What the stub decoder gives: `width` x `height` pixels (by default the header's size).
struct Outcome {
    bool succeed = true;
    uint32_t width = 0;
    uint32_t height = 0;
    std::size_t extraPixels = 0;
};

// Records what it saw.
struct StubDecoder : ImageDecoder {
    explicit StubDecoder(const Outcome& outcome) : outcome(outcome) {}

    Outcome outcome;
    int calls = 0;
    ImageHeader seen;
    std::string firstBytes;  // of the file or the memory, as the decoder found them
    std::string path;

    bool Decode(const ImageBytes& bytes, ImageHeader& header, const KestrumDecodeLimits&,
                std::vector<Rgba>& pixels) override {
        ++calls;
        seen = header;
        path = bytes.path;
        firstBytes.resize(4);
        if (bytes.file) {
            bytes.file->read(&firstBytes[0], 4);
        } else {
            firstBytes.assign(reinterpret_cast<const char*>(bytes.data), std::min<std::size_t>(4, bytes.size));
        }
        if (outcome.width != 0) {
            header.width = outcome.width;
            header.height = outcome.height;
        }
        pixels.resize(std::size_t(header.width) * header.height + outcome.extraPixels);
        return outcome.succeed;
    }
};

// A few bytes of PNG or JPEG data claiming a large image.
Bytes Forged(const std::string& format) {
    if (format == "png") {
        testing::PngFixture interlaced;
        interlaced.width = 2;
        interlaced.height = 1;
        interlaced.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        interlaced.interlaced = true;
        interlaced.rows = {255, 0, 0, 255, 0, 0, 255, 128};
        return testing::WithPngSize(testing::EncodePng(interlaced), 16384, 4096);
    }
    testing::JpegFixture fixture = testing::PatternJpeg(16, 16, 3);
    fixture.progressive = format == "progressive jpeg";
    return testing::WithJpegSize(testing::EncodeJpeg(fixture), 16384, 4096);
}

TEST(ImageFrontTest, ChecksTheHeaderBeforeTheDecoderAndItsResultAfter) {
    const Bytes png = testing::RedAndBluePng();
    const std::string text = "GIF? no, just text";
    // Compressed data shorter than the size it claims needs is refused before a decoder
    // allocates the image: deflate expands at most 1032 times, a Huffman-coded JPEG takes
    // a bit for each 8 x 8 block of a component.
    const Bytes pngCutAfterIdat = [] {
        testing::PngFixture grey;
        grey.width = 4096;
        grey.height = 4096;
        grey.colourType = PNG_COLOR_TYPE_GRAY;
        grey.rows.assign(std::size_t(4096) * 4096, 0);
        const Bytes whole = testing::EncodePng(grey);
        return Bytes(whole.begin(), whole.begin() + 100);
    }();
    const Bytes jpeg = testing::EncodeJpeg(testing::PatternJpeg(16, 16, 3));
    const Bytes jpegWithoutEnd(jpeg.begin(), jpeg.end() - 2);
    const struct {
        const char* name;
        Bytes bytes;
        Outcome outcome;
        Status status;
        int calls;
    } cases[] = {
        {"fits", png, {}, Status::Succeeded, 1},
        {"claims too much", testing::WithPngSize(png, 16385, 1), {}, Status::Failed, 0},
        {"claims nothing it can read", Bytes(png.begin(), png.begin() + 12), {}, Status::Failed, 0},
        {"interlaced png: 16384 x 4096 in a few bytes", Forged("png"), {}, Status::Failed, 0},
        {"jpeg: 16384 x 4096 in a few bytes", Forged("jpeg"), {}, Status::Failed, 0},
        {"progressive jpeg: 16384 x 4096 in a few bytes", Forged("progressive jpeg"), {}, Status::Failed, 0},
        {"png cut short in its data", pngCutAfterIdat, {}, Status::Failed, 0},
        {"png without IEND", Bytes(png.begin(), png.end() - 12), {}, Status::Failed, 0},
        {"jpeg without EOI", jpegWithoutEnd, {}, Status::Failed, 0},
        {"jpeg with EOI", jpeg, {true, 16, 16}, Status::Succeeded, 1},
        {"decoder fails", png, {false}, Status::Failed, 1},
        {"decoded wider than claimed", png, {true, 3, 1}, Status::Failed, 1},
        {"decoded smaller than claimed", png, {true, 1, 1}, Status::Succeeded, 1},
        {"pixels do not match the size", png, {true, 0, 0, 1}, Status::Failed, 1},
        {"unknown format, size from the decoder", Bytes(text.begin(), text.end()), {true, 7, 5}, Status::Succeeded, 1},
        {"unknown format over the limits", Bytes(text.begin(), text.end()), {true, 16385, 1}, Status::Failed, 1},
    };
    const fs::path file = fs::temp_directory_path() / ("kestrum_front_" + std::to_string(getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WriteFile(file.string(), c.bytes);
        for (const bool fromFile : {true, false}) {
            StubDecoder decoder(c.outcome);
            Surface surface = fuzzing::StaleSurface();
            const Status status = fromFile ? ReadImageWith(decoder, surface, file.string(), nullptr)
                                           : ReadImageFromMemoryWith(decoder, surface, c.bytes.data(), c.bytes.size());
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(decoder.calls, c.calls);
            if (c.calls > 0) {
                // A file reaches the decoder at its first byte, with its path.
                EXPECT_EQ(decoder.firstBytes, std::string(c.bytes.begin(), c.bytes.begin() + 4));
                EXPECT_EQ(decoder.path, fromFile ? file.string() : "");
            }
            if (status == Status::Succeeded) {
                EXPECT_EQ(surface.width, int32_t(c.outcome.width != 0 ? c.outcome.width : decoder.seen.width));
                EXPECT_EQ(surface.pixels.size(), std::size_t(surface.width) * surface.height);
            } else {
                EXPECT_EQ(surface.width, 0);
                EXPECT_EQ(surface.height, 0);
                EXPECT_TRUE(surface.pixels.empty());
                // What a failed decode took is given back.
                if (c.calls > 0) {
                    EXPECT_EQ(surface.pixels.capacity(), 0u);
                }
            }
        }
    }
    fs::remove(file);
}

}  // namespace
}  // namespace vok

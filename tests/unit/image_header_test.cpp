#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "image_header.h"

namespace vok {
namespace {

using testing::Bytes;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Little(uint32_t value, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += char(value >> (8 * i));
    return out;
}

std::string Big(uint32_t value, int count) {
    std::string out;
    for (int i = count - 1; i >= 0; --i) out += char(value >> (8 * i));
    return out;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A JPEG's SOI, then `middle`, then the rest of a real 16 x 8 file after its SOI.
Bytes JpegWith(const std::string& middle) {
    const Bytes jpeg = testing::EncodeJpeg(testing::PatternJpeg(16, 8, 3));
    return Of("\xFF\xD8" + middle + Text(jpeg).substr(2));
}

// A GIF canvas and its frames (width, height each), every frame with one data sub-block.
std::string Gif(uint32_t width, uint32_t height, const std::vector<std::pair<uint32_t, uint32_t>>& frames) {
    std::string out = "GIF89a" + Little(width, 2) + Little(height, 2) + std::string("\x80\0\0", 3) + std::string(6, '\0');
    out += "\x21\xF9\x04" + std::string(4, '\0') + std::string(1, '\0');  // a graphic control extension
    for (const auto& [w, h] : frames) {
        out += "\x2C" + Little(0, 2) + Little(0, 2) + Little(w, 2) + Little(h, 2) + std::string(1, '\0');
        out += std::string("\x02\x02\x44\x01\0", 5);
    }
    return out + ";";
}

std::string BitmapHeader(int32_t width, int32_t height) {
    return Little(40, 4) + Little(uint32_t(width), 4) + Little(uint32_t(height), 4) + Little(1, 2) + Little(32, 2) +
           std::string(24, '\0');
}

std::string Tiff(bool bigEndian, uint32_t widthType, uint32_t width, uint32_t height) {
    const auto number = [&](uint32_t value, int count) { return bigEndian ? Big(value, count) : Little(value, count); };
    // A SHORT value is left-justified in its four bytes.
    const auto value = [&](uint32_t type, uint32_t v) { return type == 3 ? number(v, 2) + std::string(2, '\0') : number(v, 4); };
    std::string out = std::string(bigEndian ? "MM\0*" : "II*\0", 4) + number(8, 4) + number(3, 2);
    out += number(254, 2) + number(4, 2) + number(1, 4) + number(0, 4);
    out += number(256, 2) + number(widthType, 2) + number(1, 4) + value(widthType, width);
    out += number(257, 2) + number(3, 2) + number(1, 4) + value(3, height);
    return out + number(0, 4);
}

// An icon of two entries: a PNG and a bitmap (whose height counts its mask too).
std::string Ico(const Bytes& png, int32_t bitmapWidth, int32_t bitmapHeight) {
    const uint32_t first = 6 + 2 * 16;
    std::string out = std::string("\0\0\1\0", 4) + Little(2, 2);
    out += std::string(8, '\0') + Little(uint32_t(png.size()), 4) + Little(first, 4);
    out += std::string(8, '\0') + Little(40, 4) + Little(first + uint32_t(png.size()), 4);
    return out + Text(png) + BitmapHeader(bitmapWidth, bitmapHeight);
}

TEST(ImageHeaderTest, ReadsTheClaimedSizeOfEachFormat) {
    const Bytes png = testing::RedAndBluePng();
    const struct {
        const char* name;
        Bytes bytes;
        ImageFormat format;
        uint32_t width;
        uint32_t height;
    } cases[] = {
        {"png", png, ImageFormat::Png, 2, 1},
        {"png claiming the most", testing::WithPngSize(png, 0x7FFFFFFF, 16384), ImageFormat::Png, 0x7FFFFFFF, 16384},
        {"png without IHDR first", Of(Text(png).substr(0, 12) + "tEXt" + Text(png).substr(16)), ImageFormat::Png, 0, 0},
        {"png cut in IHDR", Bytes(png.begin(), png.begin() + 20), ImageFormat::Png, 0, 0},
        {"jpeg claiming 65535 x 65535", testing::WithJpegSize(JpegWith(""), 65535, 65535), ImageFormat::Jpeg, 65535,
         65535},
        {"jpeg with a large segment, stray bytes and fill bytes first",
         JpegWith("\xFF\xE1" + Big(60002, 2) + std::string(60000, 'x') + "junk\xFF\xFF"), ImageFormat::Jpeg, 16, 8},
        {"jpeg scan before any frame", Of("\xFF\xD8\xFF\xDA" + Big(2, 2) + "\xFF\xC0" + Big(11, 2) + "\x08\x00\x08\x00\x08"),
         ImageFormat::Jpeg, 0, 0},
        {"jpeg cut before its frame", Of("\xFF\xD8\xFF\xE0" + Big(16, 2) + "JFIF"), ImageFormat::Jpeg, 0, 0},
        {"gif: canvas and frames", Of(Gif(10, 20, {{300, 5}, {4, 40}})), ImageFormat::Gif, 300, 40},
        {"gif cut in its second frame", Of(Gif(10, 20, {{300, 5}, {4, 40}}).substr(0, 45)), ImageFormat::Gif, 300, 20},
        {"bmp rows downwards", Of("BM" + std::string(12, '\0') + BitmapHeader(7, -9)), ImageFormat::Bmp, 7, 9},
        {"bmp core header", Of("BM" + std::string(12, '\0') + Little(12, 4) + Little(300, 2) + Little(200, 2)),
         ImageFormat::Bmp, 300, 200},
        {"bmp negative width", Of("BM" + std::string(12, '\0') + BitmapHeader(-7, 9)), ImageFormat::Bmp, 0, 0},
        {"tiff little-endian, LONG width", Of(Tiff(false, 4, 70000, 300)), ImageFormat::Tiff, 70000, 300},
        {"tiff big-endian, SHORT width", Of(Tiff(true, 3, 5000, 300)), ImageFormat::Tiff, 5000, 300},
        {"tiff cut in its directory", Of(Tiff(true, 3, 5000, 300).substr(0, 30)), ImageFormat::Tiff, 0, 0},
        {"ico: png and bitmap entries", Of(Ico(testing::WithPngSize(png, 20000, 3), 64, 40000)), ImageFormat::Ico,
         20000, 20000},
        {"text", Of("just some text"), ImageFormat::Unknown, 0, 0},
        {"nothing", {}, ImageFormat::Unknown, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageHeader header = ReadImageHeader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(int(header.format), int(c.format));
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
    }
}

// The header states the size the decoders give, for every image they decode.
TEST(ImageHeaderTest, AgreesWithTheDecodersOnTheFixtures) {
    for (const testing::PngCase& png : testing::PngCases()) {
        SCOPED_TRACE(png.name);
        const ImageHeader header = ReadImageHeader(png.bytes.data(), png.bytes.size());
        EXPECT_EQ(header.width, png.width);
        EXPECT_EQ(header.height, png.expected.size() / png.width);
    }
    std::vector<testing::JpegSpec> jpegs;
    for (const testing::JpegCase& jpeg : testing::JpegCases()) jpegs.push_back(jpeg.fixture);
    for (const testing::CmykCase& cmyk : testing::CmykCases()) jpegs.push_back(cmyk.fixture);
    for (const testing::JpegSpec& fixture : jpegs) {
        const Bytes bytes = testing::EncodeJpeg(fixture);
        const ImageHeader header = ReadImageHeader(bytes.data(), bytes.size());
        EXPECT_EQ(header.width, fixture.width);
        EXPECT_EQ(header.height, fixture.height);
    }
}

}  // namespace
}  // namespace vok

/*
 * Feeds byte buffers to ReadImageHeader and checks the format, claimed size, cutShort flag and
 * data lengths it returns; no decoder runs here. The first test splices or patches small files in
 * a table to pin one reading rule per row. The second takes the fixture lists that the loader
 * tests decode too, so the header reader and the decoders are held to the same sizes. A header
 * that can't be read shows up as a 0 x 0 size, not as an error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "image_header.h"

namespace vok {
namespace {

using testing::BigEndian;
using testing::Bytes;
using testing::LittleEndian;

// A bare literal stops at its first zero byte when it becomes a std::string, so text with zeros
// inside must come with its length, as the 5-byte frame header below does.
Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A JPEG's SOI, then `middle`, then the rest of a real 16 x 8 file after its SOI.
Bytes JpegWith(const std::string& middle) {
    // With an empty `middle` this gives the encoded file back unchanged, since substr(2) drops the
    // same SOI that is put in front.
    const Bytes jpeg = testing::EncodeJpeg(testing::PatternJpeg(16, 8, 3));
    return Of("\xFF\xD8" + middle + Text(jpeg).substr(2));
}

TEST(ImageHeaderTest, ReadsTheClaimedSizeOfEachFormat) {
    const Bytes png = testing::RedAndBluePng();
    const struct {
        const char* name;
        Bytes bytes;
        // Expected even where the size is 0 x 0: the leading bytes settle the format, though the
        // size can't be read.
        ImageFormat format;
        // The largest extent of all parts: a 10 x 20 GIF canvas with frames 300 x 5 and 4 x 40
        // gives 300 x 40, and 300 x 20 when the second frame is cut off.
        uint32_t width;
        // Rows of the image itself: a BMP height of -9 counts as 9, and an icon bitmap's 40000
        // includes its mask, so it counts as 20000.
        uint32_t height;
    } cases[] = {
        {"png", png, ImageFormat::Png, 2, 1},
        {"png claiming the most", testing::WithPngSize(png, 0x7FFFFFFF, 16384), ImageFormat::Png, 0x7FFFFFFF, 16384},
        {"png without IHDR first", Of(Text(png).substr(0, 12) + "tEXt" + Text(png).substr(16)), ImageFormat::Png, 0, 0},
        {"png cut in IHDR", Bytes(png.begin(), png.begin() + 20), ImageFormat::Png, 0, 0},
        {"jpeg claiming 65535 x 65535", testing::WithJpegSize(JpegWith(""), 65535, 65535), ImageFormat::Jpeg, 65535,
         65535},
        {"jpeg with a large segment, stray bytes and fill bytes first",
         JpegWith("\xFF\xE1" + BigEndian(60002, 2) + std::string(60000, 'x') + "junk\xFF\xFF"), ImageFormat::Jpeg, 16,
         8},
        {"jpeg scan before any frame",
         Of("\xFF\xD8\xFF\xDA" + BigEndian(2, 2) + "\xFF\xC0" + BigEndian(11, 2) + std::string("\x08\0\x08\0\x08", 5)),
         ImageFormat::Jpeg, 0, 0},
        {"jpeg cut before its frame", Of("\xFF\xD8\xFF\xE0" + BigEndian(16, 2) + "JFIF"), ImageFormat::Jpeg, 0, 0},
        {"gif: canvas and frames", testing::GifBytes(10, 20, {{300, 5}, {4, 40}}), ImageFormat::Gif, 300, 40},
        {"gif cut in its second frame", Of(Text(testing::GifBytes(10, 20, {{300, 5}, {4, 40}})).substr(0, 45)),
         ImageFormat::Gif, 300, 20},
        {"bmp rows downwards", testing::BmpBytes(7, -9), ImageFormat::Bmp, 7, 9},
        {"bmp core header",
         Of("BM" + std::string(12, '\0') + LittleEndian(12, 4) + LittleEndian(300, 2) + LittleEndian(200, 2)),
         ImageFormat::Bmp, 300, 200},
        {"bmp negative width", testing::BmpBytes(-7, 9), ImageFormat::Bmp, 0, 0},
        {"tiff little-endian, LONG width", testing::TiffBytes(false, 4, 70000, 300), ImageFormat::Tiff, 70000, 300},
        {"tiff big-endian, SHORT width", testing::TiffBytes(true, 3, 5000, 300), ImageFormat::Tiff, 5000, 300},
        {"tiff cut in its directory", Of(Text(testing::TiffBytes(true, 3, 5000, 300)).substr(0, 30)), ImageFormat::Tiff,
         0, 0},
        {"ico: png and bitmap entries", testing::IcoBytes(testing::WithPngSize(png, 20000, 3), 64, 40000),
         ImageFormat::Ico, 20000, 20000},
        {"text", Of("just some text"), ImageFormat::Unknown, 0, 0},
        {"nothing", {}, ImageFormat::Unknown, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty case data() may be null, so the reader has to cope with a null pointer and
        // length 0.
        const ImageHeader header = ReadImageHeader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(int(header.format), int(c.format));
        // Every file here that has a size ends where its format says it ends.
        if (c.width != 0 && (c.format == ImageFormat::Png || c.format == ImageFormat::Jpeg)) {
            // Kept to PNG and JPEG because the fixtures of the other formats carry no real pixel
            // data.
            EXPECT_FALSE(header.cutShort);
        }
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
    }
}

// The header states the size the decoders give, for every image they decode, and holds
// the data that size needs (every low bit depth, interlaced, progressive, arithmetic).
TEST(ImageHeaderTest, AgreesWithTheDecodersOnTheFixtures) {
    for (const testing::PngCase& png : testing::PngCases()) {
        SCOPED_TRACE(png.name);
        const ImageHeader header = ReadImageHeader(png.bytes.data(), png.bytes.size());
        EXPECT_EQ(header.width, png.width);
        // A PngCase stores no height; it follows from the pixel count, so 2 pixels at width 2 make
        // 1 row.
        EXPECT_EQ(header.height, png.expected.size() / png.width);
        EXPECT_GE(header.dataBytes, header.leastDataBytes);
        // Without this, a minimum of 0 would let the comparison above pass for any file.
        EXPECT_GT(header.leastDataBytes, 0u);
        EXPECT_FALSE(header.cutShort);
    }
    std::vector<testing::JpegFixture> jpegs;
    for (const testing::JpegCase& jpeg : testing::JpegCases()) jpegs.push_back(jpeg.fixture);
    for (const testing::CmykCase& cmyk : testing::CmykCases()) jpegs.push_back(cmyk.fixture);
    for (const testing::JpegFixture& fixture : jpegs) {
        const Bytes bytes = testing::EncodeJpeg(fixture);
        const ImageHeader header = ReadImageHeader(bytes.data(), bytes.size());
        EXPECT_EQ(header.width, fixture.width);
        EXPECT_EQ(header.height, fixture.height);
        EXPECT_GE(header.dataBytes, header.leastDataBytes);
        // Huffman coding spends at least a bit on each block, which gives a minimum; arithmetic
        // coding can spend less, so 0 is expected there.
        EXPECT_EQ(header.leastDataBytes > 0, !fixture.arithmetic);
        EXPECT_FALSE(header.cutShort);
        // Cut anywhere, it is cut short, or claims no size when the cut took its frame header.
        for (const std::size_t keep : {bytes.size() - 1, bytes.size() - 2, bytes.size() * 2 / 3, bytes.size() / 3}) {
            // Only the length passed shrinks. The first two cuts split the two-byte EOI marker or
            // drop it whole; the others lose a third and two thirds of the file.
            const ImageHeader cut = ReadImageHeader(bytes.data(), keep);
            EXPECT_TRUE(cut.cutShort || cut.width == 0) << keep;
        }
    }
}

}  // namespace
}  // namespace vok

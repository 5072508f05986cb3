#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <psapi.h>

#include "image_loader_gdiplus.h"

namespace vok {
namespace {

// A 2 x 1 RGBA PNG: opaque red, then half-transparent blue.
const uint8_t kTwoByOnePng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4, 0x22, 0x7F, 0x8A, 0x00, 0x00, 0x00,
    0x0E, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x42, 0x0D, 0x00, 0x0F, 0x7A, 0x03,
    0x7E, 0x6A, 0x81, 0x31, 0xE1, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

std::string PngBytes() { return std::string(reinterpret_cast<const char*>(kTwoByOnePng), sizeof(kTwoByOnePng)); }

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string BigEndian(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string Chunk(const std::string& type, const std::string& data) {
    return BigEndian(uint32_t(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// An opaque grey RGBA PNG of any size, its pixels in uncompressed deflate blocks; with
// `rowsGiven`, a header that claims more rows than the data holds.
std::string GreyPng(uint32_t width, uint32_t height, uint32_t rowsGiven = UINT32_MAX) {
    std::string row(1, char(0));
    for (uint32_t x = 0; x < width; ++x) row += "\x80\x80\x80\xFF";
    std::string rows;
    for (uint32_t y = 0; y < std::min(height, rowsGiven); ++y) rows += row;
    std::string deflate = "\x78\x01";
    for (std::size_t at = 0; at < rows.size(); at += 65535) {
        const std::size_t length = std::min<std::size_t>(65535, rows.size() - at);
        deflate += char(at + length == rows.size() ? 1 : 0);
        deflate += {char(length), char(length >> 8), char(~length), char(~length >> 8)};
        deflate += rows.substr(at, length);
    }
    uint32_t a = 1, b = 0;
    for (const char c : rows) {
        a = (a + uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    deflate += BigEndian(b << 16 | a);
    const std::string header = BigEndian(width) + BigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return "\x89PNG\r\n\x1A\n" + Chunk("IHDR", header) + Chunk("IDAT", deflate) + Chunk("IEND", "");
}

// Deflate's bits, first bit lowest; a Huffman code goes in from its highest bit.
struct DeflateBits {
    std::string bytes;
    uint32_t pending = 0;
    int count = 0;
    void Put(uint32_t value, int bits) {
        pending |= value << count;
        count += bits;
        for (; count >= 8; count -= 8, pending >>= 8) bytes += char(pending);
    }
    void Code(uint32_t code, int bits) {
        uint32_t reversed = 0;
        for (int i = 0; i < bits; ++i) reversed |= ((code >> i) & 1u) << (bits - 1 - i);
        Put(reversed, bits);
    }
    std::string Finish() {
        if (count > 0) bytes += char(pending);
        return bytes;
    }
};

// A transparent black RGBA PNG of any size in few bytes: its rows of zeros in one block
// of fixed Huffman codes, a literal 0 and then copies of 258 bytes from 1 byte back.
std::string ZeroPng(uint32_t width, uint32_t height) {
    const uint64_t total = uint64_t(height) * (1 + uint64_t(width) * 4);
    DeflateBits bits;
    bits.Put(1, 1);  // the last block
    bits.Put(1, 2);  // fixed codes
    uint64_t written = 0;
    for (; written < total && (written == 0 || total - written < 258); ++written) bits.Code(0x30, 8);
    for (; total - written >= 258; written += 258) {
        bits.Code(0xC5, 8);  // length 258
        bits.Code(0, 5);     // distance 1
    }
    for (; written < total; ++written) bits.Code(0x30, 8);
    bits.Code(0, 7);  // end of block
    const uint32_t adler = uint32_t(total % 65521) << 16 | 1u;
    const std::string deflate = "\x78\x01" + bits.Finish() + BigEndian(adler);
    const std::string header = BigEndian(width) + BigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return "\x89PNG\r\n\x1A\n" + Chunk("IHDR", header) + Chunk("IDAT", deflate) + Chunk("IEND", "");
}

std::string Segment(uint8_t marker, const std::string& data) {
    return std::string{char(0xFF), char(marker), char((data.size() + 2) >> 8), char(data.size() + 2)} + data;
}

// A grey (128) baseline JPEG: quantiser 1, and Huffman tables of one 1-bit code each, so
// every 8 x 8 block is two 0 bits, "no DC change" and "end of block". With `blocksGiven`,
// the frame header claims more blocks than the scan holds.
std::string GreyJpeg(uint16_t width, uint16_t height, uint32_t blocksGiven = UINT32_MAX) {
    const std::string frame = std::string("\x08", 1) + char(height >> 8) + char(height) + char(width >> 8) +
                              char(width) + std::string("\x01\x01\x11\x00", 4);
    const std::string oneCode = std::string("\x01", 1) + std::string(15, '\0') + std::string(1, '\0');
    const uint32_t blocks = std::min(uint32_t((width + 7) / 8) * ((height + 7) / 8), blocksGiven);
    // 2 bits a block; the last byte is padded with 1 bits.
    std::string scan((2 * blocks + 7) / 8, '\0');
    if (blocks % 4 != 0) scan.back() = char(0xFF >> (2 * (blocks % 4)));
    return std::string("\xFF\xD8", 2) + Segment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
           Segment(0xC0, frame) + Segment(0xC4, std::string(1, '\x00') + oneCode) +
           Segment(0xC4, std::string(1, '\x10') + oneCode) + Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +
           scan + "\xFF\xD9";
}

PROCESS_MEMORY_COUNTERS MemoryCounters() {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

std::size_t PeakWorkingSet() { return MemoryCounters().PeakWorkingSetSize; }

// A scratch folder in the Wine prefix's temporary folder, as UTF-8.
class ImageLoaderGdiplusTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = std::filesystem::path(temp) / L"kestrum_image_test";
        std::filesystem::create_directories(folder);
        // Something that is no empty image, to see the dimensions reset.
        surface = Surface(5, 5);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes a file and returns its path as UTF-8.
    std::string Write(const std::wstring& name, const std::string& bytes) {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.u8string();
    }

    void ExpectTheTwoPixels() {
        ASSERT_EQ(surface.width, 2);
        ASSERT_EQ(surface.height, 1);
        ASSERT_EQ(surface.pixels.size(), 2u);
        EXPECT_EQ(surface.pixels[0], Rgba(255, 0, 0, 255));
        EXPECT_EQ(surface.pixels[1], Rgba(0, 0, 255, 128));
        // In memory r, g, b, a: the packed little-endian word 0xAABBGGRR.
        uint32_t word = 0;
        std::memcpy(&word, &surface.pixels[1], 4);
        EXPECT_EQ(word, 0x80FF0000u);
    }

    void ExpectEmpty() {
        EXPECT_EQ(surface.width, 0);
        EXPECT_EQ(surface.height, 0);
        EXPECT_TRUE(surface.pixels.empty());
    }

    ImageLoader_GDIPlus loader;
    Surface surface;
    std::filesystem::path folder;
};

TEST_F(ImageLoaderGdiplusTest, ReadsAFileIntoStraightAlphaRgba) {
    EXPECT_EQ(loader.ReadImage(surface, Write(L"two.png", PngBytes()), nullptr), Status::Succeeded);
    ExpectTheTwoPixels();
}

TEST_F(ImageLoaderGdiplusTest, FindsAPathBeyondAscii) {
    const std::string path = Write(L"Bild \u00E4\u00DF \u5C71.png", PngBytes());
    ASSERT_NE(path.find("\xE5\xB1\xB1"), std::string::npos);
    EXPECT_EQ(loader.ReadImage(surface, path, nullptr), Status::Succeeded);
    ExpectTheTwoPixels();
}

TEST_F(ImageLoaderGdiplusTest, FailuresLeaveAnEmptySurface) {
    // A pipe that no one writes to: opened, it would block the load. Windows' existence
    // test does not see pipes or devices, so they are not found.
    const HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\kestrum_image_test", PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                         4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const struct {
        const char* name;
        std::string path;
        Status expected;
    } rows[] = {
        {"missing file", (folder / L"missing.png").u8string(), Status::NotFound},
        {"text file", Write(L"notes.png", "just some text, no image\n"), Status::Failed},
        {"empty file", Write(L"empty.png", ""), Status::Failed},
        {"truncated image", Write(L"cut.png", PngBytes().substr(0, 40)), Status::Failed},
        {"folder", folder.u8string(), Status::Failed},
        {"wider than 16384", Write(L"wide.png", GreyPng(16385, 1)), Status::Failed},
        {"NUL in the path", Write(L"two.png", PngBytes()) + std::string(1, '\0') + "x", Status::NotFound},
        {"named pipe", "\\\\.\\pipe\\kestrum_image_test", Status::NotFound},
        {"device", "NUL", Status::NotFound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        surface = Surface(5, 5);
        EXPECT_EQ(loader.ReadImage(surface, row.path, nullptr), row.expected);
        ExpectEmpty();
    }
    CloseHandle(pipe);
    // The widest image allowed still loads.
    EXPECT_EQ(loader.ReadImage(surface, Write(L"widest.png", GreyPng(16384, 1)), nullptr), Status::Succeeded);
    EXPECT_EQ(surface.width, 16384);
    EXPECT_EQ(surface.pixels[16383], Rgba(0x80, 0x80, 0x80, 0xFF));
}

// The size a header claims is checked before GDI+ decodes anything: such a file fails at
// once, without the memory its claimed size would take.
TEST_F(ImageLoaderGdiplusTest, OversizedHeadersFailBeforeAnyPixelIsDecoded) {
    // The same small files decode at a size within the limits.
    ASSERT_EQ(loader.ReadImage(surface, Write(L"grey.jpg", GreyJpeg(16, 8)), nullptr), Status::Succeeded);
    EXPECT_EQ(surface.width, 16);
    EXPECT_EQ(surface.pixels[127], Rgba(128, 128, 128, 255));
    ASSERT_EQ(loader.ReadImage(surface, Write(L"grey.png", GreyPng(16, 8)), nullptr), Status::Succeeded);
    EXPECT_EQ(surface.height, 8);

    // Over the size limits; then within them, with data too short for the size claimed, or
    // cut short, which the Linux loader refuses too.
    const struct {
        const wchar_t* name;
        std::string bytes;
    } rows[] = {
        {L"jpeg 16384 x 16384.jpg", GreyJpeg(16384, 16384, 4)},
        {L"jpeg 16385 x 8.jpg", GreyJpeg(16385, 8, 4)},
        {L"png 16384 x 16384.png", GreyPng(16384, 16384, 1)},
        {L"jpeg 16384 x 4096 of 4 blocks.jpg", GreyJpeg(16384, 4096, 4)},
        {L"jpeg 8192 x 8192 of 1000 blocks.jpg", GreyJpeg(8192, 8192, 1000)},
        {L"png 16384 x 4096 of 1 row.png", GreyPng(16384, 4096, 1)},
        {L"png 8192 x 8192 of 4 rows.png", GreyPng(8192, 8192, 4)},
        {L"jpeg without its end.jpg", GreyJpeg(64, 64).substr(0, GreyJpeg(64, 64).size() - 2)},
        {L"jpeg cut in its data.jpg", GreyJpeg(512, 512).substr(0, GreyJpeg(512, 512).size() - 100)},
    };
    // The peak only ever grows: what every call below took shows as one rise.
    const std::size_t peakBefore = PeakWorkingSet();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::filesystem::path(row.name).u8string());
        const std::string path = Write(row.name, row.bytes);
        for (const bool fromFile : {true, false}) {
            const auto start = std::chrono::steady_clock::now();
            const Status status =
                fromFile ? loader.ReadImage(surface, path, nullptr)
                         : loader.ReadImageFromMemory(surface, reinterpret_cast<const uint8_t*>(row.bytes.data()),
                                                      row.bytes.size());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%ls (%zu bytes) from %s: %.3f s\n", row.name, row.bytes.size(), fromFile ? "file" : "memory",
                        seconds);
            EXPECT_EQ(status, Status::Failed);
            ExpectEmpty();
            // The time is only shown: whether pixels were decoded shows in the peak working
            // set below, which, unlike a time, a busy machine does not change.
        }
    }
    const double peakRiseMiB = double(PeakWorkingSet() - peakBefore) / (1 << 20);
    std::printf("peak working set rose %.1f MiB\n", peakRiseMiB);
    EXPECT_LT(peakRiseMiB, 64);
}

// A large PNG costs about its pixels once, as on Linux: the streaming decoder writes its
// rows straight into the surface. A JPEG goes through GDI+, whose decoder and bitmap each
// hold the image too.
TEST_F(ImageLoaderGdiplusTest, LargeImagesPeakNearTheirPixels) {
    const uint32_t side = 8192;
    const struct {
        const wchar_t* name;
        std::string bytes;
        Rgba last;
        double most;  // the peak's rise, in images
    } cases[] = {
        {L"large.png", ZeroPng(side, side), Rgba(0, 0, 0, 0), 1.2},
        {L"large.jpg", GreyJpeg(uint16_t(side), uint16_t(side)), Rgba(128, 128, 128, 255), 3.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::filesystem::path(c.name).u8string());
        const std::string path = Write(c.name, c.bytes);
        surface = Surface();
        const std::size_t before = MemoryCounters().WorkingSetSize;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(loader.ReadImage(surface, path, nullptr), Status::Succeeded);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double pixelsMiB = double(side) * side * 4 / (1 << 20);
        const double riseMiB = double(PeakWorkingSet() - std::min(before, PeakWorkingSet())) / (1 << 20);
        std::printf("%ls %ux%u: pixels %.0f MiB, peak rose %.1f MiB, %.2f s\n", c.name, side, side, pixelsMiB, riseMiB,
                    seconds);
        ASSERT_EQ(surface.width, int32_t(side));
        EXPECT_EQ(surface.pixels.back(), c.last);
        EXPECT_LT(riseMiB, pixelsMiB * c.most);
    }
}

TEST_F(ImageLoaderGdiplusTest, ReadsAnArchiveEntryFromItsOffset) {
    const std::string before(37, 'x');
    const std::string bytes = before + PngBytes() + "trailing bytes";
    AssetArchive archive;
    archive.source = std::make_unique<std::istringstream>(bytes, std::ios::binary);
    archive.directory["images/two.png"] = {uint32_t(sizeof(kTwoByOnePng)), uint32_t(before.size())};
    // Claims more than any image has: fails before a byte is read.
    archive.directory["forged"] = {0xFFFFFFF0u, uint32_t(before.size())};
    archive.directory["beyond"] = {100, uint32_t(bytes.size() + 10)};

    archive.source->seekg(5);
    EXPECT_EQ(loader.ReadImage(surface, "images/two.png", &archive), Status::Succeeded);
    ExpectTheTwoPixels();
    // Read to the end first: the next entry must not depend on where the stream stood.
    std::string rest;
    std::getline(*archive.source, rest, '\0');
    EXPECT_EQ(loader.ReadImage(surface, "images/two.png", &archive), Status::Succeeded);
    ExpectTheTwoPixels();

    for (const char* name : {"forged", "beyond", "not there", "images/two.pn"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loader.ReadImage(surface, name, &archive), Status::Failed);
        ExpectEmpty();
    }
    archive.source.reset();
    EXPECT_EQ(loader.ReadImage(surface, "images/two.png", &archive), Status::Failed);
}

std::string LittleEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i));
    return out;
}

// An icon whose entries are PNG images.
std::string PngIcon(const std::vector<std::string>& pngs) {
    std::string directory = std::string("\0\0\1\0", 4) + LittleEndian(uint32_t(pngs.size()), 2);
    std::string images;
    uint32_t offset = uint32_t(6 + 16 * pngs.size());
    for (const std::string& png : pngs) {
        directory += std::string(4, '\0') + LittleEndian(1, 2) + LittleEndian(32, 2) +
                     LittleEndian(uint32_t(png.size()), 4) + LittleEndian(offset, 4);
        images += png;
        offset += uint32_t(png.size());
    }
    return directory + images;
}

// A file of several images claims the largest size among them; GDI+ decodes one of them.
TEST_F(ImageLoaderGdiplusTest, DecodesAnIconWhoseEntriesDifferInSize) {
    const std::string icon = PngIcon({GreyPng(16, 16), GreyPng(32, 8)});
    ASSERT_EQ(loader.ReadImage(surface, Write(L"two sizes.ico", icon), nullptr), Status::Succeeded);
    EXPECT_TRUE((surface.width == 16 && surface.height == 16) || (surface.width == 32 && surface.height == 8))
        << surface.width << " x " << surface.height;
    EXPECT_EQ(surface.pixels[0], Rgba(0x80, 0x80, 0x80, 0xFF));
}

TEST_F(ImageLoaderGdiplusTest, DecodesBytesInMemory) {
    EXPECT_EQ(loader.ReadImageFromMemory(surface, kTwoByOnePng, sizeof(kTwoByOnePng)), Status::Succeeded);
    ExpectTheTwoPixels();
    EXPECT_EQ(loader.ReadImageFromMemory(surface, kTwoByOnePng, 30), Status::Failed);
    ExpectEmpty();
    EXPECT_EQ(loader.ReadImageFromMemory(surface, nullptr, 10), Status::Failed);
    EXPECT_EQ(loader.ReadImageFromMemory(surface, kTwoByOnePng, 0), Status::Failed);
}

}  // namespace
}  // namespace vok

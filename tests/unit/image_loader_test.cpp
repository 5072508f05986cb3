/*
 * Runs ImageLoader_Sink with the real PNG and JPEG decoders on whole images, from files, memory
 * and archive entries, and compares the resulting surface with the fixtures. Good images must
 * match exactly for PNG and within a small tolerance for JPEG; bad input must give the right
 * status and an empty surface. Most tests write their input into a scratch directory that the
 * fixture class makes and removes around each test. One test skips the loader and calls the JPEG
 * decoder through its C-style callbacks, to set a memory limit of its own.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "decode.h"
#include "image_fixtures.h"
#include "image_input.h"
#include "image_loader_sink.h"

namespace vok {
namespace {

namespace fs = std::filesystem;

// A steady clock keeps changes of the system time out of the measurement. The cast drops
// fractions, so 999.9 ms counts as 999.
long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}
using testing::Bytes;

// A scratch directory per test, removed afterwards.
class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep tests that run at the same time in separate processes
        // out of each other's files.
        directory = fs::temp_directory_path() /
                    (std::string("kestrum_image_") + std::to_string(getpid()) + "_" + info->name());
        fs::create_directories(directory);
    }
    // remove_all deletes a symbolic link itself, not what it points to, so tests may leave links
    // and FIFOs behind.
    void TearDown() override { fs::remove_all(directory); }

    // `name` is UTF-8, hence u8path. Case names are used as file names here, so they must not
    // contain a slash.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = (directory / fs::u8path(name)).string();
        testing::WriteFile(path, bytes);
        return path;
    }

    fs::path directory;
    ImageLoader_Sink loader{&KestrumDecodePng, &KestrumDecodeJpeg};
};

// EXPECT instead of ASSERT, so one wrong field doesn't hide the others and the calling test goes
// on.
void ExpectEmptied(const Surface& surface) {
    EXPECT_EQ(surface.width, 0);
    EXPECT_EQ(surface.height, 0);
    EXPECT_TRUE(surface.pixels.empty());
}

TEST_F(ImageLoaderTest, PngFromFileGivesStraightRgba) {
    for (const testing::PngCase& png : testing::PngCases()) {
        SCOPED_TRACE(png.name);
        Surface surface = fuzzing::StaleSurface();
        ASSERT_EQ(loader.ReadImage(surface, Write(png.name + ".png", png.bytes), nullptr), Status::Succeeded);
        EXPECT_EQ(surface.width, int32_t(png.width));
        EXPECT_EQ(surface.height, int32_t(png.expected.size() / png.width));
        // Must stop the test on a mismatch, because the loop below indexes the surface by the
        // expected count.
        ASSERT_EQ(surface.pixels.size(), png.expected.size());
        for (std::size_t i = 0; i < png.expected.size(); ++i) {
            // PNG is lossless, so the whole pixel, alpha included, has to be equal.
            EXPECT_EQ(surface.pixels[i].Word(), png.expected[i].Word()) << "pixel " << i;
        }
    }
}

TEST_F(ImageLoaderTest, JpegFromFileIsOpaqueAndCloseToItsSamples) {
    for (const testing::JpegCase& jpeg : testing::JpegCases()) {
        SCOPED_TRACE(jpeg.name);
        const testing::JpegFixture& fixture = jpeg.fixture;
        Surface surface = fuzzing::StaleSurface();
        ASSERT_EQ(loader.ReadImage(surface, Write(jpeg.name + ".jpg", testing::EncodeJpeg(fixture)), nullptr),
                  Status::Succeeded);
        ASSERT_EQ(surface.width, int32_t(fixture.width));
        ASSERT_EQ(surface.height, int32_t(fixture.height));
        ASSERT_EQ(surface.pixels.size(), std::size_t(fixture.width) * fixture.height);
        // The largest channel error of the image, checked once at the end instead of reporting
        // every pixel that is off.
        int worst = 0;
        for (std::size_t i = 0; i < surface.pixels.size(); ++i) {
            const Rgba pixel = surface.pixels[i];
            ASSERT_EQ(pixel.a, 255) << "pixel " << i;
            // Samples are interleaved: pixel 10 of a 3-component image starts at sample 30, of a
            // grey one at sample 10.
            const uint8_t* sample = &fixture.samples[i * fixture.components];
            const uint8_t channels[3] = {pixel.r, pixel.g, pixel.b};
            for (int c = 0; c < 3; ++c) {
                // A grey image has one sample per pixel, which red, green and blue must all match.
                worst = std::max(worst, std::abs(int(channels[c]) - int(sample[fixture.components == 1 ? 0 : c])));
            }
        }
        EXPECT_LE(worst, 12);
    }
}

// Adobe files hold inverted CMYK; red = C * K / 255 and so on, as other decoders give it.
TEST_F(ImageLoaderTest, CmykAndYcckJpegsGiveTheirRgbColours) {
    for (const testing::CmykCase& cmyk : testing::CmykCases()) {
        SCOPED_TRACE(cmyk.name);
        Surface surface = fuzzing::StaleSurface();
        ASSERT_EQ(loader.ReadImage(surface, Write(cmyk.name + ".jpg", testing::EncodeJpeg(cmyk.fixture)), nullptr),
                  Status::Succeeded);
        ASSERT_EQ(surface.width, int32_t(cmyk.fixture.width));
        ASSERT_EQ(surface.pixels.size(), cmyk.expected.size());
        int worst = 0;
        for (std::size_t i = 0; i < cmyk.expected.size(); ++i) {
            const Rgba got = surface.pixels[i];
            const Rgba want = cmyk.expected[i];
            ASSERT_EQ(got.a, 255) << "pixel " << i;
            worst = std::max({worst, std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
        }
        // Each sample may be off by 1 and a colour is the product of two: 254 * 254 / 255 is 253
        // where 255 * 255 / 255 is 255, hence 2.
        EXPECT_LE(worst, 2);
    }
}

TEST_F(ImageLoaderTest, DamagedAndHostileBytesFailQuicklyAndEmptyTheSurface) {
    for (const testing::BadCase& bad : testing::BadCases()) {
        SCOPED_TRACE(bad.name);
        // Started before both loads, so the one-second limit covers the memory load, writing the
        // file and the file load together.
        const auto start = std::chrono::steady_clock::now();
        Surface fromMemory = fuzzing::StaleSurface();
        EXPECT_EQ(loader.ReadImageFromMemory(fromMemory, bad.bytes.data(), bad.bytes.size()), Status::Failed);
        ExpectEmptied(fromMemory);
        Surface fromFile = fuzzing::StaleSurface();
        EXPECT_EQ(loader.ReadImage(fromFile, Write(bad.name, bad.bytes), nullptr), Status::Failed);
        ExpectEmptied(fromFile);
        EXPECT_LT(MillisecondsSince(start), 1000);
    }
}

// Rows into a plain array, as the loader's own sink does into a surface.
struct RowsInMemory {
    std::vector<uint8_t> rgba;
    // Stays 0 until Start runs, which lets a test tell that a decoder gave up before beginning the
    // image.
    uint32_t width = 0;
    // Static, so that it can serve as a plain function pointer; `context` is the RowsInMemory that
    // the sink was built with.
    static int Start(void* context, uint32_t width, uint32_t height) {
        auto* rows = static_cast<RowsInMemory*>(context);
        rows->width = width;
        // Widened before multiplying: 65536 x 65536 in 32 bits would wrap to 0.
        rows->rgba.assign(std::size_t(width) * height * 4, 0);
        return 1;
    }
    static unsigned char* Row(void* context, uint32_t y) {
        auto* rows = static_cast<RowsInMemory*>(context);
        // Needs Start to have run, for the width and the storage. At width 256, row 2 begins at
        // byte 2048.
        return rows->rgba.data() + std::size_t(y) * rows->width * 4;
    }
};

TEST(ImageDecodeTest, JpegMemoryLimitStopsTheCoefficientBuffer) {
    // A progressive file keeps every coefficient of the image; a sequential one does not.
    testing::JpegFixture fixture = testing::PatternJpeg(256, 256, 3);
    const Bytes sequential = testing::EncodeJpeg(fixture);
    fixture.progressive = true;
    const Bytes progressive = testing::EncodeJpeg(fixture);
    // A copy, so that only the JPEG memory limit differs from the defaults.
    KestrumDecodeLimits tight = kestrumDecodeLimits;
    // 131072 bytes. At 2 bytes a coefficient, a 256 x 256 colour image needs 196608 even with its
    // chroma halved both ways, so a full coefficient buffer can't fit.
    tight.jpegMemory = 128 << 10;
    RowsInMemory rows;
    const KestrumImageSink sink{&rows, &RowsInMemory::Start, &RowsInMemory::Row};
    const KestrumByteSource progressiveBytes{progressive.data(), progressive.size(), nullptr, nullptr};
    const KestrumByteSource sequentialBytes{sequential.data(), sequential.size(), nullptr, nullptr};
    EXPECT_EQ(KestrumDecodeJpeg(&progressiveBytes, &tight, &sink), 0);
    // Has to come before the decodes below, which share `rows` and set its width.
    EXPECT_EQ(rows.width, 0u);
    // The same picture under the same limit: it is the buffering that fails above, not the image
    // size.
    ASSERT_EQ(KestrumDecodeJpeg(&sequentialBytes, &tight, &sink), 1);
    // Shows that the progressive bytes themselves are valid and only the tight limit stopped them.
    ASSERT_EQ(KestrumDecodeJpeg(&progressiveBytes, &kestrumDecodeLimits, &sink), 1);
    EXPECT_EQ(rows.width, 256u);
}

TEST_F(ImageLoaderTest, NoFileGivesNotFoundAndOtherUnreadablePathsFail) {
    const struct {
        // The path with a zero byte inside would name the existing red.png if it were cut at that
        // byte as a C string; NotFound shows that it isn't.
        std::string path;
        // NotFound is for paths that lead to no file; a directory or a text file exists, so it
        // gives Failed.
        Status status;
    } cases[] = {
        {(directory / "missing.png").string(), Status::NotFound},
        {(directory / "no_dir" / "missing.png").string(), Status::NotFound},
        {"", Status::NotFound},
        {Write("red.png", testing::RedAndBluePng()) + std::string(1, '\0') + "x", Status::NotFound},
        {directory.string(), Status::Failed},
        {Write("note.txt", Bytes{'h', 'i', '\n'}), Status::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Surface surface = fuzzing::StaleSurface();
        EXPECT_EQ(loader.ReadImage(surface, c.path, nullptr), c.status);
        ExpectEmptied(surface);
    }
}

// Opening a FIFO waits for a writer, and a device may never end: only regular files are
// opened. Should a load block all the same, opening the write end releases it.
TEST_F(ImageLoaderTest, PathsThatAreNoRegularFileFailAtOnce) {
    const std::string fifo = (directory / "fifo.png").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = (directory / "link.png").string();
    // The link leads to the FIFO, so a check that looks only at the link itself would not be
    // enough.
    fs::create_symlink(fifo, link);
    for (const std::string& path : {fifo, link, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        // launch::async forces a separate thread; a deferred call would never time out in
        // wait_for. The references it captures stay valid because get() below waits for it in the
        // same round.
        auto load = std::async(std::launch::async, [&] {
            Surface surface = fuzzing::StaleSurface();
            const Status status = loader.ReadImage(surface, path, nullptr);
            return std::make_pair(status, surface);
        });
        if (load.wait_for(std::chrono::seconds(2)) == std::future_status::timeout) {
            ADD_FAILURE() << "the load blocked";
            std::ofstream release(fifo);
        }
        const auto [status, surface] = load.get();
        EXPECT_EQ(status, Status::Failed);
        ExpectEmptied(surface);
    }
}

TEST_F(ImageLoaderTest, PathBeyondAsciiFindsTheFile) {
    fs::create_directories(directory / fs::u8path("bilder_\xC3\x9F_\xE7\x94\xBB\xE5\x83\x8F"));
    // The literal is split before "d_" because a hex escape takes in every hex digit that follows,
    // and d is one.
    const std::string path = Write("bilder_\xC3\x9F_\xE7\x94\xBB\xE5\x83\x8F/r\xC3\xB8" "d_\xE2\x9C\x93.png",
                                   testing::RedAndBluePng());
    Surface surface;
    ASSERT_EQ(loader.ReadImage(surface, path, nullptr), Status::Succeeded);
    ASSERT_EQ(surface.pixels.size(), 2u);
    // Straight alpha: blue stays 255 beside alpha 128, where premultiplied colour would have made
    // it 128.
    EXPECT_EQ(surface.pixels[1], Rgba(0, 0, 255, 128));
}

TEST_F(ImageLoaderTest, FileMemoryAndArchiveEntryGiveTheSameImage) {
    // Copied by value, since the list it comes from is a temporary that is gone after this line.
    const testing::PngCase interlaced = testing::PngCases().back();
    testing::JpegFixture fixture = testing::PatternJpeg(24, 16, 3);
    fixture.progressive = true;
    const Bytes jpeg = testing::EncodeJpeg(fixture);
    AssetArchive archive;
    // The leading 7 bytes keep the first entry away from offset 0, so an ignored offset would
    // show.
    std::string file = "ARCHIVE";
    const std::pair<std::string, const Bytes*> images[] = {{"a.png", &interlaced.bytes}, {"b.jpg", &jpeg}};
    for (const auto& [name, bytes] : images) {
        // Size, then offset. The entry is made before the append, while file.size() is still where
        // the image will start: 7 for the first, 107 for the second if the first takes 100 bytes.
        archive.directory[name] = ArchiveEntry{uint32_t(bytes->size()), uint32_t(file.size())};
        file.append(bytes->begin(), bytes->end());
    }
    const std::string archivePath = (directory / "assets.bin").string();
    // The temporary stream closes at the end of this statement, so everything is on disk before
    // the archive opens the file for reading.
    std::ofstream(archivePath, std::ios::binary) << file;
    archive.source = std::make_unique<std::ifstream>(archivePath, std::ios::binary);

    for (const auto& [name, bytes] : images) {
        SCOPED_TRACE(name);
        Surface fromFile, fromMemory, fromEntry;
        ASSERT_EQ(loader.ReadImage(fromFile, Write(name, *bytes), nullptr), Status::Succeeded);
        ASSERT_EQ(loader.ReadImageFromMemory(fromMemory, bytes->data(), bytes->size()), Status::Succeeded);
        ASSERT_EQ(loader.ReadImage(fromEntry, name, &archive), Status::Succeeded);
        EXPECT_EQ(fromMemory.width, fromFile.width);
        EXPECT_EQ(fromMemory.height, fromFile.height);
        // Exact even for the lossy JPEG, because the same bytes are decoded each time.
        EXPECT_EQ(fromMemory.pixels, fromFile.pixels);
        EXPECT_EQ(fromEntry.width, fromFile.width);
        EXPECT_EQ(fromEntry.pixels, fromFile.pixels);
    }
}

TEST(ImageLoaderMemoryTest, NullBytesFail) {
    ImageLoader_Sink loader(&KestrumDecodePng, &KestrumDecodeJpeg);
    Surface surface = fuzzing::StaleSurface();
    // The length is not 0, so the null pointer alone has to make the load fail.
    EXPECT_EQ(loader.ReadImageFromMemory(surface, nullptr, 16), Status::Failed);
    ExpectEmptied(surface);
}

}  // namespace
}  // namespace vok

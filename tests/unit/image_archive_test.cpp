/*
 * Checks how images are read out of an archive, which is a directory of offsets and sizes over one
 * shared stream. The first test covers ResourceBuffer, which copies an entry's bytes out of the
 * stream. The fixture then lays several entries, good and bad, into one string and reads them
 * through the loader. The length test swaps in a counting stream and an error hook, to show that
 * an oversized image is refused before a byte is read and is reported once.
 */
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "image_input.h"
#include "image_loader_sink.h"
#include "kestrum/errors.h"
#include "kestrum/resource.h"

namespace vok {
namespace {

using testing::Bytes;

// A stream that has been read to its end, so its position and state are both stale.
std::unique_ptr<std::istream> SpentStream(const std::string& bytes) {
    auto stream = std::make_unique<std::istringstream>(bytes);
    std::string all((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
    // The iterators above work on the buffer and leave the stream's flags alone. This extra read
    // sets eof and fail, so a reader that doesn't clear them before it seeks gets nothing.
    stream->get();
    return stream;
}

TEST(ResourceBufferTest, HoldsOnlyTheBytesTheStreamHasPastTheOffset) {
    const struct {
        uint32_t offset;
        uint32_t size;
        std::string bytes;
    } cases[] = {
        {2, 4, "2345"},
        {0, 10, "0123456789"},
        {6, 100, "6789"},
        {3, 0xFFFFFFFF, "3456789"},
        {4, 0, ""},
        {10, 1, ""},
        {25, 3, ""},
        {0xFFFFFFFF, 0xFFFFFFFF, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.size));
        const std::unique_ptr<std::istream> stream = SpentStream("0123456789");
        ResourceBuffer buffer(*stream, c.offset, c.size);
        EXPECT_EQ(std::string(buffer.memory.begin(), buffer.memory.end()), c.bytes);
        // A claimed size of 0xFFFFFFFF must not be reserved up front: memory may exceed the bytes
        // really there by 16 at most.
        EXPECT_LE(buffer.memory.capacity(), c.bytes.size() + 16);
        std::istream view(&buffer);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(view), std::istreambuf_iterator<char>()), c.bytes);
    }
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Bytes png = testing::RedAndBluePng();
        const Bytes jpeg = testing::EncodeJpeg(testing::PatternJpeg(16, 8, 3));
        std::string file = "HEADER!";
        const auto add = [&](const std::string& name, const Bytes& bytes, uint32_t claimedSize) {
            // The offset is the length of the file so far, so it has to be taken before the bytes
            // are appended. The first entry starts at 7, behind the header, and a reader that
            // ignores offsets fails.
            archive.directory[name] = ArchiveEntry{claimedSize, uint32_t(file.size())};
            file.append(bytes.begin(), bytes.end());
            file += "pad";
        };
        add("images/red_blue.png", png, uint32_t(png.size()));
        add("photo.jpg", jpeg, uint32_t(jpeg.size()));
        add("cut.png", png, uint32_t(png.size() / 2));
        add("forged.png", png, 0xFFFFFFFF);
        archive.directory["past_end.png"] = ArchiveEntry{uint32_t(png.size()), uint32_t(file.size() + 100)};
        // Set last, once the string is complete, because the stream holds a copy of it.
        archive.source = SpentStream(file);
    }

    AssetArchive archive;
    ImageLoader_Sink loader{&KestrumDecodePng, &KestrumDecodeJpeg};
};

TEST_F(ArchiveTest, EntriesAreReadFromTheirOffsetWhereverTheStreamWas) {
    const struct {
        const char* name;
        Status status;
        int32_t width;
    } reads[] = {
        {"images/red_blue.png", Status::Succeeded, 2},
        {"photo.jpg", Status::Succeeded, 16},
        {"images/red_blue.png", Status::Succeeded, 2},  // after the stream moved on
        {"forged.png", Status::Failed, 0},               // claims more than any image has
        {"cut.png", Status::Failed, 0},
        {"past_end.png", Status::Failed, 0},
        {"missing.png", Status::Failed, 0},
        {"images/RED_BLUE.png", Status::Failed, 0},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        Surface surface = fuzzing::StaleSurface();
        EXPECT_EQ(loader.ReadImage(surface, r.name, &archive), r.status);
        EXPECT_EQ(surface.width, r.width);
        // Of the images read here only the red and blue PNG is 2 wide. Its blue stays 255 at alpha
        // 128, so colours are not multiplied by alpha.
        if (r.width == 2) {
            ASSERT_EQ(surface.pixels.size(), 2u);
            EXPECT_EQ(surface.pixels[0], Rgba(255, 0, 0, 255));
            EXPECT_EQ(surface.pixels[1], Rgba(0, 0, 255, 128));
        }
        if (r.status == Status::Failed) {
            EXPECT_EQ(surface.height, 0);
            EXPECT_TRUE(surface.pixels.empty());
        }
    }
}

// A stream that counts the bytes read from it.
class CountingBuffer : public std::stringbuf {
public:
    explicit CountingBuffer(const std::string& bytes) : std::stringbuf(bytes) {}
    std::streamsize read = 0;

protected:
    // Counts the bytes delivered, which can be fewer than the bytes asked for.
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        const std::streamsize got = std::stringbuf::xsgetn(out, count);
        read += got;
        return got;
    }
    int_type uflow() override {
        ++read;
        return std::stringbuf::uflow();
    }
};

// Collect is a plain function and can't capture a local, so its messages go here; each case clears
// them first.
std::vector<std::string> reports;
void Collect(ErrorCode code, const std::string& message) {
    if (code == ErrorCode::ImageTooLong) reports.push_back(message);
}

// An entry that claims more bytes than any image has (its archive may be a sparse file of
// gigabytes) fails before a byte is read, with one line; so do a file and bytes in memory.
TEST(ImageLengthTest, LongerThanAnyImageFailsBeforeReadingAndSaysSo) {
    const ErrorHook previous = SetErrorHook(&Collect);
    const Bytes png = testing::RedAndBluePng();
    const std::string bytes(png.begin(), png.end());
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kestrum_length_" + std::to_string(getpid()) + ".png");
    testing::WriteFile(file.string(), png);
    // The limit itself is allowed: a PNG of N bytes passes with limit N and fails with N - 1. The
    // third case keeps the default limit and lies about the size in the directory instead.
    const struct {
        const char* name;
        uint64_t limit;
        uint32_t claimed;
        Status status;
    } cases[] = {
        {"as long as the limit", png.size(), uint32_t(png.size()), Status::Succeeded},
        {"a byte longer", png.size() - 1, uint32_t(png.size()), Status::Failed},
        {"an entry claiming 2^32 - 1 bytes", kestrumDecodeLimits.maxImageBytes, 0xFFFFFFFF, Status::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        KestrumDecodeLimits limits = kestrumDecodeLimits;
        limits.maxImageBytes = c.limit;
        ImageLoader_Sink loader(&KestrumDecodePng, &KestrumDecodeJpeg, limits);
        // An istream does not own its buffer. The raw pointer lets the test read the count, and
        // the buffer has to outlive the stream, so it is deleted after the source is reset.
        auto* counting = new CountingBuffer(bytes);
        AssetArchive archive;
        archive.directory["image.png"] = ArchiveEntry{c.claimed, 0};
        archive.source = std::make_unique<std::istream>(counting);
        Surface surface = fuzzing::StaleSurface();
        EXPECT_EQ(loader.ReadImage(surface, "image.png", &archive), c.status);
        const bool tooLong = c.status == Status::Failed;
        // On success the count equals the PNG's size, so the entry is read once and no further.
        EXPECT_EQ(counting->read, tooLong ? 0 : std::streamsize(png.size()));
        if (c.claimed == png.size()) {
            EXPECT_EQ(loader.ReadImage(surface, file.string(), nullptr), c.status);
            EXPECT_EQ(loader.ReadImageFromMemory(surface, png.data(), png.size()), c.status);
        }
        // A PNG over the limit is refused three times: as an entry, as a file and from memory. The
        // forged claim exists only in the archive, so it gives one report. The archive is read
        // first, which makes reports[0] its message.
        ASSERT_EQ(reports.size(), tooLong ? (c.claimed == png.size() ? 3u : 1u) : 0u);
        if (tooLong) {
            EXPECT_EQ(reports[0], "the archive entry \"image.png\" claims " + std::to_string(c.claimed) +
                                      " bytes, more than any image may have (" + std::to_string(c.limit) + ")");
        }
        for (const std::string& report : reports) EXPECT_EQ(report.find('\n'), std::string::npos);
        archive.source.reset();
        delete counting;
    }
    std::filesystem::remove(file);
    SetErrorHook(previous);
}

// The directory still lists the entry; only the stream behind it is null.
TEST_F(ArchiveTest, ArchiveWithoutSourceFails) {
    archive.source.reset();
    Surface surface = fuzzing::StaleSurface();
    EXPECT_EQ(loader.ReadImage(surface, "images/red_blue.png", &archive), Status::Failed);
    EXPECT_EQ(surface.width, 0);
}

}  // namespace
}  // namespace vok

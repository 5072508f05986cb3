#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "image_input.h"
#include "image_loader_libpng_jpeg.h"
#include "kestrum/resource.h"

namespace vok {
namespace {

using testing::Bytes;

// A stream that has been read to its end, so its position and state are both stale.
std::unique_ptr<std::istream> SpentStream(const std::string& bytes) {
    auto stream = std::make_unique<std::istringstream>(bytes);
    std::string all((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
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
            archive.directory[name] = ArchiveEntry{claimedSize, uint32_t(file.size())};
            file.append(bytes.begin(), bytes.end());
            file += "pad";
        };
        add("images/red_blue.png", png, uint32_t(png.size()));
        add("photo.jpg", jpeg, uint32_t(jpeg.size()));
        add("cut.png", png, uint32_t(png.size() / 2));
        add("forged.png", png, 0xFFFFFFFF);
        archive.directory["past_end.png"] = ArchiveEntry{uint32_t(png.size()), uint32_t(file.size() + 100)};
        archive.source = SpentStream(file);
    }

    AssetArchive archive;
    ImageLoader_LibPngJpeg loader;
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
        {"forged.png", Status::Succeeded, 2},            // held back to the file's end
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

TEST_F(ArchiveTest, ArchiveWithoutSourceFails) {
    archive.source.reset();
    Surface surface = fuzzing::StaleSurface();
    EXPECT_EQ(loader.ReadImage(surface, "images/red_blue.png", &archive), Status::Failed);
    EXPECT_EQ(surface.width, 0);
}

}  // namespace
}  // namespace vok

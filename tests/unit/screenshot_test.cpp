/*
 * Tests the path from pixels to a PNG on disk and the screenshot functions built on it. The writer
 * tests encode made-up surfaces and read them back through a separate PNG reader, so an error in
 * the encoder cannot cancel itself out. The engine tests run a scripted platform that feeds keys
 * at chosen frames, then inspect the saved files and the printed messages. Tests of the screenshot
 * keys change the process's working folder, so tests in this process must not run in parallel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "doubles.h"
#include "engine_probe.h"
#include "golden_png.h"
#include "kestrum/screenshot.h"

namespace vok::testing {
namespace {

namespace fs = std::filesystem;

// A fresh, empty folder per test.
class ScratchFolder {
public:
    ScratchFolder() {
        // The name of the running test goes into the path, so an object of this class can only be
        // made inside a test body, where that information is not null.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::temp_directory_path() / (std::string("kestrum_screenshot_") + info->name());
        // A run that was aborted may have left files behind, and they would upset the tests that
        // count files or look for free numbers.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchFolder() {
        // The overload with an error code does not report a failed removal by throwing; an
        // exception leaving a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

// Every channel value, varied alpha included, in a pattern that shows swapped or shifted
// bytes; nothing repeats, so it does not compress.
Surface Noise(int32_t w, int32_t h) {
    Surface s(w, h);
    // The fixed start value makes the picture repeatable: two calls with the same size give the
    // same pixels, so a failure can be reproduced.
    uint32_t state = 12345;
    for (Rgba& p : s.pixels) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator depends on. Its lowest bits
        // repeat after short periods, so the next line shifts them out.
        state = state * 1664525u + 1013904223u;
        p = Rgba(state >> 8);
    }
    return s;
}

// Blocks of a few colours with a little noise: long and short repeats at many distances.
Surface Blocks(int32_t w, int32_t h) {
    Surface s = Noise(w, h);
    const Rgba colours[] = {{20, 30, 40}, {200, 100, 0, 128}, {0, 0, 0, 0}};
    // Blocks are 9 pixels wide and 5 high, and their colour follows from the sum of the block
    // numbers. Pixels where x * 7 + y * 3 is a multiple of 50 keep their noise: in row 0 those are
    // x = 0, 50, 100 and so on.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((x * 7 + y * 3) % 50 != 0) s.SetPixel(x, y, colours[(x / 9 + y / 5) % 3]);
    return s;
}

// Rows of noise, each row the same: the only repeats lie one row back.
Surface RepeatedRow(int32_t w, int32_t h) {
    Surface s = Noise(w, 1);
    Surface rows(w, h);
    // The row offset is computed as ptrdiff_t, the iterator's own distance type, before the
    // multiplication.
    for (int32_t y = 0; y < h; ++y)
        std::copy(s.pixels.begin(), s.pixels.end(), rows.pixels.begin() + std::ptrdiff_t(y) * w);
    return rows;
}

// The sizes are chosen by how the encoder must split or match the data: several stored blocks,
// several chunks, and repeats on either side of the window limit.
TEST(PngWriter, LibpngReadsBackEveryPixelExactly) {
    const struct {
        const char* name;
        Surface image;
    } cases[] = {
        {"1 x 1", Noise(1, 1)},
        {"odd rows", Noise(7, 5)},
        {"noise over several stored blocks (64 KiB)", Noise(200, 100)},
        {"noise over several IDAT chunks (1 MiB)", Noise(600, 500)},
        {"blocks", Blocks(300, 200)},
        // A row of 8191 pixels is 32765 bytes with its filter byte: the row above lies
        // just inside deflate's 32 KiB window; at 8192 pixels it lies just outside.
        {"repeats at the window's far end", RepeatedRow(8191, 3)},
        {"repeats beyond the window", RepeatedRow(8192, 3)},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to the same path, so it also replaces the picture of the case before.
        const std::string path = folder.File("image.png");
        ASSERT_EQ(SavePng(c.image, path), Status::Succeeded);
        Surface back;
        ASSERT_TRUE(ReadPng(path, back));
        // The sizes are compared first, because the same pixels in another shape would pass the
        // comparison of the pixel lists alone.
        ASSERT_EQ(back.width, c.image.width);
        ASSERT_EQ(back.height, c.image.height);
        EXPECT_TRUE(back.pixels == c.image.pixels);
    }
}

TEST(PngWriter, CompressesRepeatsAndNeverGrowsNoise) {
    const Surface blocks = Blocks(300, 200);
    const std::size_t blocksRaw = 300 * 200 * 4;
    // The raw pixels take 240000 bytes, so the file must stay below 60000.
    EXPECT_LT(EncodePng(blocks).size(), blocksRaw / 4);
    // One row is 32765 bytes, so the limit is 49147 for three rows of 98295 in total. That leaves
    // room to store the first row in full but not the second, so the later rows must be found as
    // repeats.
    const std::size_t rowRaw = 8191 * 4 + 1;
    EXPECT_LT(EncodePng(RepeatedRow(8191, 3)).size(), rowRaw * 3 / 2) << "the rows below the first are matches";
    // Stored blocks: at most 5 bytes per 64 KiB, plus the fixed chunks and headers.
    const std::size_t noiseRaw = (600 * 4 + 1) * 500;
    EXPECT_LE(EncodePng(Noise(600, 500)).size(), noiseRaw + noiseRaw / 65535 * 5 + 100);
}

TEST(PngWriter, RefusesSurfacesWithoutPixelsAndUnwritablePaths) {
    ScratchFolder folder;
    Surface mismatched(4, 4);
    // 15 pixels for a size of 4 x 4. An encoder that trusted the size would read past the end.
    mismatched.pixels.pop_back();
    Surface negative;
    // The fields are set directly, because the constructor would have to allocate pixels for a
    // negative width.
    negative.width = -2;
    negative.height = 3;
    const struct {
        const char* name;
        Surface surface;
        std::string path;
    } cases[] = {
        {"empty surface", Surface(), folder.File("empty.png")},
        {"zero width", Surface(0, 3), folder.File("zero.png")},
        {"negative width", negative, folder.File("negative.png")},
        {"pixel count not width x height", mismatched, folder.File("mismatched.png")},
        {"missing folder", Surface(2, 2), folder.File("no/such/folder/a.png")},
        {"path is a folder", Surface(2, 2), folder.path.string()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SavePng(c.surface, c.path), Status::Failed) << c.name;
    }
    EXPECT_TRUE(EncodePng(Surface()).empty());
    // None of the failed saves may leave a file behind, not even an empty one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 0);
}

// The larger picture is written first, so leftovers of it would follow the smaller one if the file
// were not truncated.
TEST(PngWriter, OverwritesAnExistingFileWhole) {
    ScratchFolder folder;
    const std::string path = folder.File("again.png");
    ASSERT_EQ(SavePng(Noise(40, 40), path), Status::Succeeded);
    const Surface small = Noise(2, 1);
    ASSERT_EQ(SavePng(small, path), Status::Succeeded);
    // A PNG reader can stop at the end chunk and miss trailing bytes, so the file size is compared
    // as well. This relies on the encoder giving the same bytes for the same picture.
    EXPECT_EQ(fs::file_size(path), EncodePng(small).size());
    Surface back;
    ASSERT_TRUE(ReadPng(path, back));
    EXPECT_TRUE(back.pixels == small.pixels);
}

TEST(ScreenshotPath, TakesTheFirstFreeNumber) {
    ScratchFolder folder;
    const auto touch = [&](const char* name) { std::ofstream(folder.File(name)) << "x"; };
    // Asking for a path creates no file, so the number stays free until something is saved under
    // it.
    EXPECT_EQ(NextScreenshotPath(folder.path.string()), folder.File("screenshot-0001.png"));
    touch("screenshot-0001.png");
    touch("screenshot-0002.png");
    touch("screenshot-0004.png");
    // The gap at 3 is taken although 4 exists: the search goes up from 1 and does not continue
    // after the highest number.
    EXPECT_EQ(NextScreenshotPath(folder.path.string()), folder.File("screenshot-0003.png"));
    // An empty folder name gives a bare file name, relative to the working folder.
    EXPECT_EQ(NextScreenshotPath(""), "screenshot-0001.png") << "run from a folder without screenshots";
}

// The canvas as the engine shows it: layer 0 drawn last, over the layers below it.
TEST(Screenshot, ComposesTheShownLayersLikeTheRenderer) {
    ScratchFolder folder;
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(4, 2, 1, 1, false, false, false), Status::Succeeded);
    EXPECT_EQ(engine.SaveScreenshot(folder.File("none.png")), Status::Failed) << "no canvas before a run";

    engine.AddLayer(4, 2);
    engine.AddLayer(2, 1);  // stretched over the whole view
    engine.AddLayer(4, 2);  // hidden: not in the picture
    Surface& top = *engine.GetLayer(0)->image.surface;
    Surface& below = *engine.GetLayer(1)->image.surface;
    // Layer 0 is made fully transparent, so the layer below shows except at the two pixels set
    // next.
    for (Rgba& p : top.pixels) p = Rgba(0, 0, 0, 0);
    top.SetPixel(0, 0, Rgba(255, 0, 0));
    top.SetPixel(1, 1, Rgba(255, 255, 255, 51));  // a fifth of white
    below.SetPixel(0, 0, Rgba(10, 20, 200));
    below.SetPixel(1, 0, Rgba(100, 150, 250, 0));  // transparent: black shows
    for (Rgba& p : engine.GetLayer(2)->image.surface->pixels) p = Rgba(255, 255, 255);
    engine.GetLayer(0)->shown = true;
    engine.GetLayer(1)->shown = true;
    // The tint multiplies each channel: (10, 20, 200) becomes (10, 20, 0).
    engine.GetLayer(1)->tint = Rgba(255, 255, 0);  // drops blue

    const std::string path = folder.File("shot.png");
    ASSERT_EQ(engine.SaveScreenshot(path), Status::Succeeded);
    Surface shot;
    ASSERT_TRUE(ReadPng(path, shot));
    ASSERT_EQ(shot.width, 4);
    ASSERT_EQ(shot.height, 2);
    EXPECT_EQ(shot.GetPixel(0, 0), Rgba(255, 0, 0));
    // The 2 x 1 layer is stretched to 4 x 2, so its left pixel covers x 0 to 1 and y 0 to 1. Both
    // this pixel and (0, 1) must show its tinted colour.
    EXPECT_EQ(shot.GetPixel(1, 0), Rgba(10, 20, 0));
    EXPECT_EQ(shot.GetPixel(0, 1), Rgba(10, 20, 0));
    // The right half comes from the transparent pixel, whose colour (100, 150, 250) must not show
    // through.
    EXPECT_EQ(shot.GetPixel(2, 0), Rgba(0, 0, 0));
    EXPECT_EQ(shot.GetPixel(3, 1), Rgba(0, 0, 0));
    // A fifth of white over (10, 20, 0): 51 + 0.8 x (10, 20, 0), within rounding.
    const Rgba blended = shot.GetPixel(1, 1);
    // Red is 51 + 8 = 59, green 51 + 16 = 67 and blue 51 + 0 = 51.
    EXPECT_NEAR(blended.r, 59, 1);
    EXPECT_NEAR(blended.g, 67, 1);
    EXPECT_NEAR(blended.b, 51, 1);
    EXPECT_EQ(blended.a, 255);
}

class WorkingFolder : public ScratchFolder {
public:
    // The base class is constructed first, so the folder exists before it becomes the working
    // folder, and the old one is stored before the switch.
    WorkingFolder() : previous(fs::current_path()) { fs::current_path(path); }
    // The body runs before the base destructor, so the process has left the folder by the time it
    // is removed.
    ~WorkingFolder() { fs::current_path(previous); }
    fs::path previous;
};

TEST(Screenshot, KeySavesNumberedFilesOncePerPressAndSaysWhere) {
    WorkingFolder folder;
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(6, 4, 1, 1, false, false, false), Status::Succeeded);
    // Number 1 is taken, so the first save must use 2 and leave this file alone.
    std::ofstream(folder.File("screenshot-0001.png")) << "someone else's";
    int frame = 0;
    engine.onFrame = [&](float) {
        // The frame number is written into the red channel, 10 for frame 1 and 50 for frame 5, so
        // a saved picture tells which frame it came from.
        engine.FillRectangle(0, 0, 6, 4, Rgba(uint8_t(frame * 10), 40, 80));
        // Comes after the drawing, because the picture is the canvas as it is at this call.
        engine.SaveScreenshotOnKey();
        ++frame;
        return true;
    };
    // F12 held over frames 1 to 3, pressed again at frame 5; F11 never saves.
    Platform().At(1, [](Kestrum& e) { e.FeedKey(KeyCode::F12, true); });
    // Without the release, the key event at frame 5 would be part of the same press and save
    // nothing.
    Platform().At(4, [](Kestrum& e) { e.FeedKey(KeyCode::F12, false); });
    Platform().At(5, [](Kestrum& e) {
        e.FeedKey(KeyCode::F12, true);
        e.FeedKey(KeyCode::F11, true);
    });
    // Leaves a frame after the second press with F12 still down, in which no further file may
    // appear.
    Platform().stopAfterFrames = 7;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(engine.Run(), Status::Succeeded);
    const std::string output = ::testing::internal::GetCapturedStdout();

    // The messages carry absolute paths, while the names are resolved against the working folder
    // set above.
    const fs::path second = fs::absolute("screenshot-0002.png");
    const fs::path third = fs::absolute("screenshot-0003.png");
    // The whole output is compared, so a third save or a message for F11 would fail here.
    EXPECT_EQ(output, "Screenshot saved to " + second.string() + "\nScreenshot saved to " + third.string() + "\n");
    EXPECT_FALSE(fs::exists("screenshot-0004.png"));
    const struct {
        fs::path path;
        int frame;
    } saved[] = {{second, 1}, {third, 5}};
    for (const auto& s : saved) {
        Surface shot;
        ASSERT_TRUE(ReadPng(s.path.string(), shot)) << s.path;
        ASSERT_EQ(shot.pixels.size(), 24u);
        EXPECT_EQ(shot.GetPixel(5, 3), Rgba(uint8_t(s.frame * 10), 40, 80)) << "the frame that saw the key go down";
    }
}

// Shift+F12 saves the window as shown: the letterboxed view, the canvas at its pixel size
// and the decals over it, in window pixels.
TEST(Screenshot, ShiftKeySavesTheWindowPictureWithDecalsAndLetterbox) {
    WorkingFolder folder;
    EngineProbe engine;
    // The canvas of 4 x 2 is shown at 2 x 2 window pixels per canvas pixel, which gives the 8 x 4
    // view.
    ASSERT_EQ(engine.Configure(4, 2, 2, 2, false, false, false), Status::Succeeded);
    Platform().overrideClientSize = true;
    Platform().clientSizeToReport = {8, 6};  // one black row above and below the 8 x 4 view
    const Rgba canvas(30, 60, 90), decal(200, 0, 100);
    engine.onFrame = [&](float) {
        engine.FillRectangle(0, 0, 4, 2, canvas);
        const std::array<Float2, 4> uv{};
        // The quad is given in canvas pixels and covers x 1 to 2 and y 0 to 1, which is exactly
        // one canvas pixel.
        engine.QueueColouredQuad({Float2{1, 0}, Float2{1, 1}, Float2{2, 1}, Float2{2, 0}}, uv,
                                 {decal, decal, decal, decal});
        engine.SaveScreenshotOnKey();
        return true;
    };
    // Shift goes down before F12 within the same frame, so it is already held when the frame
    // checks the key.
    Platform().At(1, [](Kestrum& e) {
        e.FeedKey(KeyCode::LeftShift, true);
        e.FeedKey(KeyCode::F12, true);
    });
    Platform().stopAfterFrames = 3;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(engine.Run(), Status::Succeeded);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "Screenshot saved to " + fs::absolute("screenshot-0001.png").string() + "\n");

    Surface shot;
    ASSERT_TRUE(ReadPng("screenshot-0001.png", shot));
    ASSERT_EQ(shot.width, 8);
    ASSERT_EQ(shot.height, 6);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            // The view starts one row down, so canvas pixel (1, 0) lies at window x 2 to 3 and y 1
            // to 2, and that is where the decal must be. Rows 0 and 5 are the black bars.
            const bool bar = y == 0 || y == 5;
            const bool underDecal = !bar && y <= 2 && x >= 2 && x <= 3;
            const Rgba expected = bar ? Rgba(0, 0, 0) : underDecal ? decal : canvas;
            EXPECT_EQ(shot.GetPixel(x, y), expected) << x << ", " << y;
        }
    }
}

// The folder in the path does not exist, so writing fails. The error goes to stderr, and Run still
// succeeds: a failed screenshot does not end the program.
TEST(Screenshot, AWindowPictureThatCannotBeWrittenIsReported) {
    WorkingFolder folder;
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(4, 2, 1, 1, false, false, false), Status::Succeeded);
    engine.onFrame = [&](float) {
        engine.SaveWindowScreenshot(folder.File("no-such-folder/shot.png"));
        return true;
    };
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(engine.Run(), Status::Succeeded);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("cannot save a screenshot to"), std::string::npos) << errors;
}

}  // namespace
}  // namespace vok::testing

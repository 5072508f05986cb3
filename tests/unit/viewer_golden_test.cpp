/*
 * Renders one frame through the viewer with the platform double and compares it with a stored PNG.
 * The frame limit is set before Run, and the surface of layer 0 is read afterwards. Depending on
 * the environment, that surface either replaces the stored image or is counted against it pixel by
 * pixel.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "doubles.h"
#include "golden_png.h"
#include "morvane.h"
#include "source_path.h"

namespace morvane {
namespace {

using vok::Status;
using vok::Surface;
using vok::testing::Platform;
using vok::testing::ReadPng;
using vok::testing::SourcePath;
using vok::testing::WritePng;

const std::string kGolden = SourcePath("tests/golden/mountains_first_frame.png");
const std::string kActual = SourcePath("tests/golden/mountains_first_frame.actual.png");

// The first frame of objs/mountains.obj, rendered headless, must match the committed
// image pixel for pixel. KESTRUM_REGENERATE_GOLDEN=1 rewrites the image instead.
TEST(ViewerGolden, FirstFrameOfTheMountainsMatchesTheGoldenImage) {
    Morvane viewer;
    ASSERT_EQ(viewer.Configure(720, 480, 2, 2, false, false, false), Status::Succeeded);
    Platform().stopAfterFrames = 1;
    ASSERT_EQ(viewer.Run(), Status::Succeeded);
    const Surface& frame = *viewer.GetLayer(0)->image.surface;

    const char* regenerate = std::getenv("KESTRUM_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        ASSERT_TRUE(WritePng(kGolden, frame));
        // The skip leaves the test here, so a rewritten image is not reported as a passed
        // comparison with itself.
        GTEST_SKIP() << "rewrote " << kGolden;
    }

    Surface expected;
    ASSERT_TRUE(ReadPng(kGolden, expected)) << "cannot read " << kGolden;
    // The loop below indexes both images by the frame's pixel count, so a size mismatch has to end
    // the test first.
    ASSERT_EQ(expected.width, frame.width);
    ASSERT_EQ(expected.height, frame.height);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) differing += frame.pixels[i] != expected.pixels[i];
    if (differing != 0) {
        WritePng(kActual, frame);
        FAIL() << differing << " pixels differ from " << kGolden << "; the frame is in " << kActual;
    }
}

}  // namespace
}  // namespace morvane

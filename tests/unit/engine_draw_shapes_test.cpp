// Clear and the outlined and filled shapes: exact pixel sets, clipping, and the same pixels
// on the direct path as through PlotPixel.
#include <gtest/gtest.h>

#include "engine_draw_support.h"

namespace vok::testing {
namespace {

TEST(Clear, PlotsEveryPixelOfTheTargetOnce) {
    Points all;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) all.push_back({x, y});
    EXPECT_EQ(PixelsOf(5, 3, [](Kestrum& k) { k.Clear(Rgba(1, 2, 3)); }), all);

    EngineProbe engine;
    engine.Clear(Rgba());  // no target: nothing to do
    Surface empty;
    engine.UseTarget(empty);
    engine.Clear(Rgba());
}

TEST(Clear, SamePixelsOnTheDirectPath) {
    ExpectSamePixelsBothWays(6, [](Kestrum& k, int n) { k.Clear(Lcg(n).Colour()); });
}

}  // namespace
}  // namespace vok::testing

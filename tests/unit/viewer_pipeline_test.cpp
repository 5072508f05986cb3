#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "doubles.h"
#include "viewer_probe.h"

namespace morvane {
namespace {

using vok::KeyCode;
using vok::Rgba;
using vok::Status;
using vok::Surface;
using vok::TruncateToInt;
using vok::testing::Platform;

// Mesh corners are given in model space; the model sits 16 units in front of the camera.
Tri ModelTri(Vec3 a, Vec3 b, Vec3 c) {
    Tri t;
    t.points[0] = a;
    t.points[1] = b;
    t.points[2] = c;
    return t;
}

Tri Reversed(const Tri& t) { return ModelTri(t.points[2], t.points[1], t.points[0]); }

Rgba Grey(uint8_t level) { return Rgba(level, level, level, 255); }

// Wholly in view: corners (1, 2, 0), (2, -2, 1), (-3, 1, 4), wound to face the camera.
const Tri kFacing = ModelTri({1, 2, 0}, {2, -2, 1}, {-3, 1, 4});

TEST(ViewerPipeline, TheFirstFrameMapsMeshPointsThroughTheIdentityView) {
    ViewerProbe viewer;
    viewer.mesh.tris = {kFacing};
    viewer.Frame();
    ASSERT_EQ(viewer.RasterList().size(), 1u);
    for (int i = 0; i < 3; ++i) {
        const Vec3& m = kFacing.points[i];
        const Vec3& p = viewer.RasterList()[0].points[i];
        EXPECT_NEAR(p.x, (1 - 0.6666676f * m.x / (m.z + 16)) * 360, 1e-3f) << i;
        EXPECT_NEAR(p.y, (1 - 1.0000013f * m.y / (m.z + 16)) * 240, 1e-3f) << i;
        EXPECT_NEAR(p.z, (1.0001f * (m.z + 16) - 0.10001f) / (m.z + 16), 1e-6f) << i;
        EXPECT_EQ(p.w, 1.0f);
        // Every corner is filled with the triangle's shade.
        EXPECT_EQ(viewer.canvas.GetPixel(TruncateToInt(p.x), TruncateToInt(p.y)), viewer.RasterList()[0].colour);
    }
    EXPECT_NE(viewer.RasterList()[0].colour, Grey(0));
    EXPECT_EQ(viewer.camera.walkDirection.z, 1.0f);
}

TEST(ViewerPipeline, OnlyFacesTurnedTowardsTheCameraAreDrawn) {
    struct Case {
        const char* name;
        std::vector<Tri> tris;
        std::size_t drawn;
    };
    const Case cases[] = {
        {"facing", {kFacing}, 1},
        {"turned away", {Reversed(kFacing)}, 0},
        {"both windings: exactly one", {Reversed(kFacing), kFacing}, 1},
        {"edge-on, in a plane through the camera", {ModelTri({0, -1, 0}, {0, 1, 0}, {0, 0, 4})}, 0},
        {"edge-on, reversed", {ModelTri({0, 0, 4}, {0, 1, 0}, {0, -1, 0})}, 0},
        {"zero area", {ModelTri({0, 0, 0}, {1, 1, 1}, {2, 2, 2})}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerProbe viewer;
        viewer.mesh.tris = c.tris;
        viewer.Frame();
        EXPECT_EQ(viewer.RasterList().size(), c.drawn);
    }
}

// B draws the faces turned away too, lit as the side the camera sees; edge-on and
// zero-area faces stay out. A second B culls them again.
TEST(ViewerPipeline, BDrawsBackFacesShadedFromTheirBack) {
    ViewerProbe viewer;
    // A face turned away from the camera, its front lit from above at 45 degrees: level 180
    // as seen from behind.
    const Tri away = ModelTri({-1, -1, 0}, {1, -1, 0}, {0, 1, 0});
    viewer.mesh.tris = {away, kFacing, ModelTri({0, -1, 0}, {0, 1, 0}, {0, 0, 4}), ModelTri({0, 0, 0}, {1, 1, 1}, {2, 2, 2})};
    viewer.Frame();
    ASSERT_EQ(viewer.RasterList().size(), 1u);
    const Rgba facing = viewer.RasterList()[0].colour;
    viewer.SetKey(KeyCode::B, true);
    viewer.Frame();
    ASSERT_EQ(viewer.RasterList().size(), 2u);
    // Far to near: the facing triangle reaches deeper.
    EXPECT_EQ(viewer.RasterList()[0].colour, facing);
    EXPECT_EQ(viewer.RasterList()[1].colour, Grey(180));
    viewer.SetKey(KeyCode::B, false);
    viewer.SetKey(KeyCode::B, true);
    viewer.Frame();
    EXPECT_EQ(viewer.RasterList().size(), 1u);
}

// L draws the frame's triangle edges over its faces: the corners turn the wire colour,
// the inside keeps its shade.
TEST(ViewerPipeline, LDrawsTheEdgesOverTheFaces) {
    const Rgba wire(255, 200, 0);
    ViewerProbe viewer;
    viewer.mesh.tris = {kFacing};
    viewer.SetKey(KeyCode::L, true);
    viewer.Frame();
    ASSERT_EQ(viewer.RasterList().size(), 1u);
    const Tri& drawn = viewer.RasterList()[0];
    float cx = 0.0f, cy = 0.0f;
    for (const Vec3& p : drawn.points) {
        EXPECT_EQ(viewer.canvas.GetPixel(TruncateToInt(p.x), TruncateToInt(p.y)), wire);
        cx += p.x / 3.0f;
        cy += p.y / 3.0f;
    }
    EXPECT_EQ(viewer.canvas.GetPixel(TruncateToInt(cx), TruncateToInt(cy)), drawn.colour);
    const auto wires = std::count(viewer.canvas.pixels.begin(), viewer.canvas.pixels.end(), wire);
    EXPECT_GT(wires, 100);
    viewer.SetKey(KeyCode::L, false);
    viewer.SetKey(KeyCode::L, true);
    viewer.Frame();
    EXPECT_EQ(std::count(viewer.canvas.pixels.begin(), viewer.canvas.pixels.end(), wire), 0);
}

// Two quads of model corners (x, y) at depth z(x, y) each, facing the camera.
std::vector<Tri> Quad(float x0, float y0, float x1, float y1, const std::function<float(float, float)>& z, Rgba colour) {
    auto at = [&](float x, float y) { return Vec3{x, y, z(x, y), 1.0f}; };
    std::vector<Tri> quad = {ModelTri(at(x0, y0), at(x0, y1), at(x1, y0)), ModelTri(at(x1, y0), at(x0, y1), at(x1, y1))};
    for (Tri& t : quad) t.colour = colour;
    return quad;
}

// Z tests each pixel's depth: of two quads that cut through each other, each pixel shows
// the nearer one, which no order of whole faces gives.
TEST(ViewerPipeline, TheDepthTestDrawsIntersectingFacesRight) {
    const Rgba red(255, 0, 0), blue(0, 0, 255);
    ViewerProbe viewer;
    // A flat quad at the model's z = 0, and one leaning through it along x = 0: behind it
    // where x > 0 (the canvas's left half), in front where x < 0.
    viewer.mesh.tris = Quad(-60, -60, 60, 60, [](float, float) { return 0.0f; }, red);
    for (const Tri& t : Quad(-60, -60, 60, 60, [](float x, float) { return 0.25f * x; }, blue)) viewer.mesh.tris.push_back(t);
    auto halves = [&](const char* mode, bool right) {
        SCOPED_TRACE(mode);
        int wrong = 0;
        // The cut itself, and the canvas's outer pixels, where a face cut to the canvas
        // edge can round a column or row short, is left out.
        for (int32_t y = 1; y < 479; ++y)
            for (int32_t x = 1; x < 719; ++x) {
                if (x >= 355 && x <= 365) continue;
                const Rgba p = viewer.canvas.GetPixel(x, y);
                wrong += x < 355 ? p.b != 0 || p.r == 0 : p.r != 0 || p.b == 0;
            }
        if (right) {
            EXPECT_EQ(wrong, 0);
        } else {
            EXPECT_GT(wrong, 100000);
        }
    };
    viewer.Frame();
    halves("far to near: one face covers the other", false);
    viewer.SetKey(KeyCode::Z, true);
    viewer.Frame();
    halves("depth test", true);
    viewer.SetKey(KeyCode::Z, false);
    viewer.SetKey(KeyCode::Z, true);
    viewer.Frame();
    halves("far to near again", false);
}

// Where faces neither cut through each other nor share pixels at nearly equal depths, the
// depth test shows what the far-to-near order shows, pixel for pixel.
TEST(ViewerPipeline, TheDepthTestMatchesTheSortWhereTheOrderIsClear) {
    std::vector<Tri> quads;
    const struct {
        float x0, y0, x1, y1, z;
        Rgba colour;
    } layers[] = {
        {-8, -5, 4, 6, 6, Rgba(255, 255, 255)}, {-3, -9, 9, 2, 0, Rgba(255, 0, 0)}, {-1, -2, 2, 3, -6, Rgba(0, 255, 0)},
        {-40, -40, 40, 40, 20, Rgba(0, 0, 255)}, {5, 1, 12, 9, -3, Rgba(255, 255, 0)},
    };
    for (const auto& l : layers)
        for (const Tri& t : Quad(l.x0, l.y0, l.x1, l.y1, [&](float x, float) { return l.z + 0.05f * x; }, l.colour))
            quads.push_back(t);
    ViewerProbe sorted, tested;
    sorted.mesh.tris = tested.mesh.tris = quads;
    tested.SetKey(KeyCode::Z, true);
    for (const Vec3& at : {Vec3{0, 0, 0}, Vec3{3, -2, -4}, Vec3{-5, 4, 3}}) {
        sorted.camera.position = tested.camera.position = at;
        sorted.Frame();
        tested.Frame();
        tested.SetKey(KeyCode::Z, false);
        EXPECT_TRUE(sorted.canvas.pixels == tested.canvas.pixels) << at.x;
    }
}

TEST(ViewerPipeline, FacesAreShadedByTheFixedLightWithAFloorOf51) {
    struct Case {
        const char* name;
        Tri tri;
        uint8_t level;
    };
    const Case cases[] = {
        {"floor below the camera, facing up", ModelTri({0, -2, 0}, {0, -2, 1}, {1, -2, 0}), 180},
        {"wall facing the camera", ModelTri({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), 180},
        {"wall facing sideways", ModelTri({-2, 0, 0}, {-2, 1, 0}, {-2, 0, 1}), 51},
        {"ceiling, turned away from the light", ModelTri({0, 2, 0}, {1, 2, 0}, {0, 2, 1}), 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerProbe viewer;
        viewer.mesh.tris = {c.tri};
        viewer.Frame();
        ASSERT_EQ(viewer.RasterList().size(), 1u);
        EXPECT_EQ(viewer.RasterList()[0].colour, Grey(c.level));
    }
}

// A floor triangle at y = -1, facing up: corners at x = -1 and 1 at world depth `side`,
// the corner at x = 0 at world depth `tip`.
Tri Floor(float side, float tip) {
    const Vec3 a{-1, -1, side - 16}, b{1, -1, side - 16}, c{0, -1, tip - 16};
    return tip > side ? ModelTri(a, c, b) : ModelTri(b, c, a);
}

TEST(ViewerPipeline, TrianglesAreCutAtTheNearPlane) {
    struct Case {
        const char* name;
        Tri tri;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"wholly closer than 0.1", Floor(0.02f, 0.08f), 0},
        {"wholly beyond", Floor(1.0f, 2.0f), 1},
        {"two corners behind the camera", Floor(-1.0f, 5.0f), 1},
        {"one corner behind the camera", Floor(5.0f, -1.0f), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerProbe viewer;
        viewer.mesh.tris = {c.tri};
        viewer.Frame();
        ASSERT_EQ(viewer.RasterList().size(), c.pieces);
        // The near plane maps to depth 0; nothing in front of it survives.
        for (const Tri& t : viewer.RasterList())
            for (const Vec3& p : t.points) EXPECT_GE(p.z, -1e-6f);
    }
}

TEST(ViewerPipeline, TrianglesLargerThanTheCanvasAreCutToItsEdges) {
    // A wall 5 units ahead, facing the camera and reaching far past every edge of the
    // view; and a slanted triangle from just beyond the near plane to 46 units away.
    const Tri wall = ModelTri({-100, -100, -11}, {-100, 300, -11}, {300, -100, -11});
    const Tri slanted = ModelTri({-9, -1, -15.5f}, {40, 1, 30}, {12, -50, 2});
    for (const Tri& tri : {wall, slanted}) {
        ViewerProbe viewer;
        viewer.mesh.tris = {tri};
        viewer.Frame();
        ASSERT_EQ(viewer.RasterList().size(), 1u);
        std::vector<Tri> queue;
        const std::size_t front = ClipToCanvas(viewer.RasterList()[0], 720, 480, queue);
        ASSERT_GT(queue.size(), front);
        for (std::size_t q = front; q < queue.size(); ++q) {
            for (const Vec3& p : queue[q].points) {
                EXPECT_GE(TruncateToInt(p.x), 0);
                EXPECT_LE(TruncateToInt(p.x), 719);
                EXPECT_GE(TruncateToInt(p.y), 0);
                EXPECT_LE(TruncateToInt(p.y), 479);
            }
        }
    }
    // The wall's pieces cover the canvas; a cut that rounds to just under 719 or 479 may
    // leave pixels of the last column or row to the black clear.
    ViewerProbe viewer;
    viewer.mesh.tris = {wall};
    viewer.Frame();
    for (int32_t y = 0; y < 479; ++y)
        for (int32_t x = 0; x < 719; ++x) ASSERT_EQ(viewer.canvas.GetPixel(x, y), Grey(180)) << x << "," << y;
}

TEST(ViewerPipeline, FartherTrianglesAreDrawnFirst) {
    // A slope 30 to 110 units away (level 254 or 255) behind a wall 5 units away (level 180),
    // both covering the centre of the canvas; above the wall only the slope shows.
    const Tri slope = ModelTri({-40, -10, 14}, {-40, 70, 94}, {40, -10, 14});
    const Tri wall = ModelTri({-1, -1, -11}, {-1, 2, -11}, {2, -1, -11});
    for (const auto& order : {std::vector<Tri>{wall, slope}, std::vector<Tri>{slope, wall}}) {
        ViewerProbe viewer;
        viewer.mesh.tris = order;
        viewer.Frame();
        ASSERT_EQ(viewer.RasterList().size(), 2u);
        EXPECT_GE(viewer.RasterList()[0].colour.r, 254);
        EXPECT_EQ(viewer.RasterList()[1].colour, Grey(180));
        EXPECT_EQ(viewer.canvas.GetPixel(360, 240), Grey(180));
        EXPECT_GE(viewer.canvas.GetPixel(360, 150).r, 254);
    }
}

TEST(ViewerPipeline, TheDepthOrderIsAStrictWeakOrderingEvenWithNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Tri> tris;
    for (float z : {nan, -inf, -1.0f, 0.0f, 0.0f, 2.0f, inf, nan}) {
        Tri t;
        for (Vec3& p : t.points) p.z = z;
        tris.push_back(t);
    }
    tris[4].points[0].z = nan;  // a mean of NaN from one corner
    const auto less = [](const Tri& a, const Tri& b) { return IsFarther(a, b); };
    const auto equivalent = [&](const Tri& a, const Tri& b) { return !less(a, b) && !less(b, a); };
    for (const Tri& a : tris) {
        EXPECT_FALSE(less(a, a));
        for (const Tri& b : tris) {
            EXPECT_FALSE(less(a, b) && less(b, a));
            for (const Tri& c : tris) {
                EXPECT_FALSE(less(a, b) && less(b, c) && !less(a, c));
                EXPECT_FALSE(equivalent(a, b) && equivalent(b, c) && !equivalent(a, c));
            }
        }
    }
    // NaN means order before everything else: any well-defined triangle covers them.
    EXPECT_TRUE(less(tris[0], tris[6]));
    EXPECT_FALSE(less(tris[6], tris[4]));
}

TEST(ViewerPipeline, AFaceWhoseNormalIsNotFiniteIsDropped) {
    // The cross product's squares underflow to 0, so the normal is (+inf, +inf, -inf) and
    // the facing test sees -inf; drawn, it would be a line of pixels across the scene.
    for (const char* face : {"f 1 2 3\n", "f 3 2 1\n"}) {
        SCOPED_TRACE(face);
        ViewerProbe viewer;
        viewer.LoadText(std::string("v 0 0 -16\nv 100 50 -15.5\nv 3e-25 -1e-25 -16\n") + face);
        viewer.camera.position = Vec3{5.0f, 3.0f, -10.0f};
        viewer.Frame();
        EXPECT_TRUE(viewer.RasterList().empty());
        // Black but for the note at the foot that no face is seen.
        for (std::size_t at = 0; at < std::size_t(720 * 440); ++at) ASSERT_EQ(viewer.canvas.pixels[at], Grey(0));
    }
}

TEST(ViewerPipeline, HugeAndTinyCoordinatesNeverReachTheFillUndefined) {
    ViewerProbe viewer;
    // Corners whose normals overflow or underflow (dropped or floored), and a floor that
    // passes every test but spans two billion units, from 0.2 to a billion units away.
    viewer.LoadText(
        "v 3e38 3e38 3e38\nv -3e38 2e38 1\nv 1 -3e38 -3e38\n"
        "v 1e-30 -1 1e-30\nv 2e-30 -1 1e-30\nv 1e-30 -1 2e-30\n"
        "v 0 -1 -15\nv 1e38 -1 -15\nv -1 -1 3e38\n"
        "v 1e9 -1 -15.8\nv -1e9 -1 -15.8\nv 0 -1 1e9\n"
        "f 1 2 3\nf 3 2 1\nf 4 5 6\nf 6 5 4\nf 7 8 9\nf 7 9 8\nf 10 11 12\n");
    viewer.Frame();
    for (const Rgba& pixel : viewer.canvas.pixels) {
        ASSERT_EQ(pixel.a, 255);
        ASSERT_TRUE(pixel == Grey(0) || (pixel.r >= 51 && pixel == Grey(pixel.r))) << pixel.Word();
    }
    EXPECT_EQ(viewer.canvas.GetPixel(360, 470), Grey(180));
    EXPECT_EQ(viewer.canvas.GetPixel(0, 300), Grey(180));
}

// The fill stage's shortcuts (a triangle wholly inside the canvas, or wholly beside or
// beyond it) fill exactly what cutting every triangle to the canvas gives: triangles
// strewn around and across the canvas, on its edges, and with corners not finite.
TEST(ViewerStages, TheFillStageFillsWhatTheCanvasClipLeaves) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float special[] = {0.0f, -0.0f, 719.0f, 479.0f, 719.5f, -1e-30f, 1e30f, inf, -inf, nan};
    uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    const auto coordinate = [&](float span) {
        const uint32_t r = next();
        if (r % 16 == 0) return special[(r >> 8) % std::size(special)];
        return (float(r >> 8) / float(1 << 24)) * 3.0f * span - span;
    };
    std::vector<Tri> tris(20000);
    for (Tri& t : tris) {
        for (Vec3& p : t.points) p = Vec3{coordinate(720.0f), coordinate(480.0f), coordinate(10.0f), 1.0f};
        t.colour = Rgba(uint8_t(next()), 0, 0, 255);
    }
    using Fill = std::array<int32_t, 7>;
    std::vector<Fill> expected;
    std::vector<Tri> queue;
    for (const Tri& t : tris)
        for (std::size_t q = ClipToCanvas(t, 720, 480, queue); q < queue.size(); ++q) {
            Fill f{};
            bool finite = true;
            for (int i = 0; i < 3; ++i) {
                const Vec3& p = queue[q].points[i];
                finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
                f[2 * i] = TruncateToInt(std::clamp(p.x, 0.0f, 719.0f));
                f[2 * i + 1] = TruncateToInt(std::clamp(p.y, 0.0f, 479.0f));
            }
            f[6] = queue[q].colour.r;
            if (finite) expected.push_back(f);
        }
    std::vector<Fill> filled;
    FillRasterList(tris.data(), tris.data() + tris.size(), 720, 480, queue,
                   [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, Rgba colour) {
                       filled.push_back(Fill{x1, y1, x2, y2, x3, y3, colour.r});
                   });
    EXPECT_EQ(filled, expected);
}

TEST(ViewerStages, PartsOfTheMeshWorkedApartJoinToTheWholeFrame) {
    Mesh mesh;
    ASSERT_TRUE(mesh.LoadObj("objs/mountains.obj"));
    // Turned and walked in, so that the near plane and every canvas edge cut triangles.
    Camera camera;
    camera.position = Vec3{1.5f, 2.0f, 9.0f};
    camera.yaw = 0.4f;
    const FrameSetup frame =
        SetUpFrame(camera, 0.0f, Perspective(90.0f, 480.0f / 720.0f, 0.1f, 1000.0f), 720, 480);
    GeometryLists work;
    std::vector<Tri> whole;
    BuildRasterChunk(mesh.tris, 0, mesh.tris.size(), frame, work, whole);
    ASSERT_GT(whole.size(), 1000u);

    const std::size_t n = mesh.tris.size();
    const std::size_t cuts[] = {0, 1, 1, n / 3, n / 3 + 257, n};
    std::vector<std::vector<Tri>> parts(std::size(cuts) - 1);
    std::vector<Tri> joined;
    std::vector<uint64_t> partKeys;
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        BuildRasterChunk(mesh.tris, cuts[i], cuts[i + 1], frame, work, parts[i]);
        AppendDepthKeys(parts[i].data(), parts[i].data() + parts[i].size(), joined.size(), partKeys);
        joined.insert(joined.end(), parts[i].begin(), parts[i].end());
    }
    ASSERT_EQ(joined.size(), whole.size());
    EXPECT_EQ(std::memcmp(joined.data(), whole.data(), whole.size() * sizeof(Tri)), 0);
    std::vector<uint64_t> wholeKeys;
    AppendDepthKeys(whole.data(), whole.data() + whole.size(), 0, wholeKeys);
    EXPECT_EQ(partKeys, wholeKeys);

    // Sorted by key, the list is in IsFarther's order.
    SortDepthKeys(wholeKeys.data(), wholeKeys.data() + wholeKeys.size());
    std::vector<Tri> sorted;
    GatherInKeyOrder(whole, wholeKeys.data(), wholeKeys.data() + wholeKeys.size(), sorted);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), IsFarther));

    // The fill stage hands on corners within the canvas only.
    std::vector<Tri> queue;
    std::size_t fills = 0;
    FillRasterList(sorted.data(), sorted.data() + sorted.size(), 720, 480, queue,
                   [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, Rgba) {
                       for (int32_t x : {x1, x2, x3}) ASSERT_TRUE(x >= 0 && x < 720) << x;
                       for (int32_t y : {y1, y2, y3}) ASSERT_TRUE(y >= 0 && y < 480) << y;
                       ++fills;
                   });
    EXPECT_GT(fills, 1000u);
}

TEST(ViewerCamera, ArrowKeysMoveADTurnAndOppositeKeysCancel) {
    struct Case {
        const char* name;
        std::vector<KeyCode> keys;
        float elapsed;
        Vec3 position;
        float yaw;
    };
    const Case cases[] = {
        {"Up", {KeyCode::Up}, 0.5f, {0, 4, 0}, 0},
        {"Down", {KeyCode::Down}, 0.5f, {0, -4, 0}, 0},
        {"Left moves towards +x", {KeyCode::Left}, 0.5f, {4, 0, 0}, 0},
        {"Right moves towards -x", {KeyCode::Right}, 0.5f, {-4, 0, 0}, 0},
        {"A turns left", {KeyCode::A}, 0.5f, {0, 0, 0}, -1},
        {"D turns right", {KeyCode::D}, 0.5f, {0, 0, 0}, 1},
        {"W does not move in the first frame", {KeyCode::W}, 0.5f, {0, 0, 0}, 0},
        {"S does not move in the first frame", {KeyCode::S}, 0.5f, {0, 0, 0}, 0},
        {"opposite keys cancel", {KeyCode::Up, KeyCode::Down, KeyCode::Left, KeyCode::Right, KeyCode::A, KeyCode::D},
         0.25f, {0, 0, 0}, 0},
        {"a frame time of 0 moves nothing", {KeyCode::Up, KeyCode::Left, KeyCode::D}, 0.0f, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerProbe viewer;
        for (KeyCode key : c.keys) viewer.SetKey(key, true);
        viewer.Frame(c.elapsed);
        EXPECT_NEAR(viewer.camera.position.x, c.position.x, 1e-6f);
        EXPECT_NEAR(viewer.camera.position.y, c.position.y, 1e-6f);
        EXPECT_NEAR(viewer.camera.position.z, c.position.z, 1e-6f);
        EXPECT_EQ(viewer.camera.position.w, 1.0f);
        EXPECT_NEAR(viewer.camera.yaw, c.yaw, 1e-6f);
    }
}

TEST(ViewerCamera, WalkingFollowsTheHeadingOfThePreviousFrame) {
    ViewerProbe viewer;
    viewer.SetKey(KeyCode::W, true);
    viewer.Frame(0.25f);
    EXPECT_EQ(viewer.camera.position.z, 0.0f);
    viewer.Frame(0.25f);
    EXPECT_FLOAT_EQ(viewer.camera.position.z, 2.0f);
    viewer.SetKey(KeyCode::W, false);

    // Holding D for pi/4 seconds turns a quarter to the right.
    viewer.SetKey(KeyCode::D, true);
    for (int i = 0; i < 10; ++i) viewer.Frame(0.078539816f);
    viewer.SetKey(KeyCode::D, false);
    EXPECT_NEAR(viewer.camera.yaw, 1.5707964f, 1e-5f);
    EXPECT_NEAR(viewer.camera.walkDirection.x, -1.0f, 1e-5f);
    EXPECT_NEAR(viewer.camera.walkDirection.y, 0.0f, 1e-6f);
    EXPECT_NEAR(viewer.camera.walkDirection.z, 0.0f, 1e-5f);

    viewer.SetKey(KeyCode::S, true);
    viewer.Frame(0.5f);
    EXPECT_NEAR(viewer.camera.position.x, 4.0f, 1e-4f);
    EXPECT_NEAR(viewer.camera.position.z, 2.0f, 1e-4f);
    EXPECT_EQ(viewer.camera.position.w, 1.0f);
}

TEST(ViewerRun, OnCreateLoadsTheMountainsAndBuildsTheProjection) {
    ViewerProbe viewer;
    viewer.projection = Mat4{};
    Platform().At(0, [](vok::Kestrum& engine) { engine.FeedKey(KeyCode::W, true); });
    Platform().stopAfterFrames = 1;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(viewer.Run(), Status::Succeeded);
    // The mesh is read whole: nothing to report.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_GT(viewer.mesh.tris.size(), 20000u);
    const Mat4& p = viewer.projection;
    EXPECT_NEAR(p.m[0][0], 0.6666676f, 1e-7f);
    EXPECT_NEAR(p.m[1][1], 1.0000013f, 1e-7f);
    EXPECT_NEAR(p.m[2][2], 1.0001f, 1e-7f);
    EXPECT_NEAR(p.m[3][2], -0.10001f, 1e-7f);
    EXPECT_EQ(p.m[2][3], 1.0f);
    // W held from the first frame: the walk direction is still (0, 0, 0) then.
    EXPECT_EQ(viewer.camera.position.x, 0.0f);
    EXPECT_EQ(viewer.camera.position.z, 0.0f);
    EXPECT_EQ(Platform().titles.at(0), "Jorvel's kestrum - 3D Engine - FPS: 1");
}

TEST(ViewerRun, WhatTheMeshReadLeftOutIsToldInOneLine) {
    const std::string folder = ::testing::TempDir() + "viewer_skipped_test";
    std::filesystem::create_directories(folder + "/objs");
    {
        std::ofstream mesh(folder + "/objs/mountains.obj", std::ios::binary);
        mesh << "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
        for (int i = 0; i < 40; ++i) mesh << "f 1 2 3\nf 1 2\nf 1 2 7\n?\n";
        mesh << "l 1\n";
    }
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    ViewerProbe viewer;
    Platform().stopAfterFrames = 1;
    ::testing::internal::CaptureStderr();
    const Status status = viewer.Run();
    const std::string told = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(here), 0);

    EXPECT_EQ(status, Status::Succeeded);
    EXPECT_EQ(viewer.mesh.tris.size(), 40u);
    EXPECT_EQ(told,
              "viewer: objs/mountains.obj: skipped 41 lines it does not understand and 80 faces with a corner that "
              "names no vertex, or fewer than three corners\n");
}

TEST(ViewerRun, AMissingMeshWarnsOnceAndShowsABlackSceneThatSaysWhy) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(::testing::TempDir().c_str()), 0);
    ViewerProbe viewer;
    Platform().stopAfterFrames = 2;
    ::testing::internal::CaptureStderr();
    const Status status = viewer.Run();
    const std::string warning = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(here), 0);

    EXPECT_EQ(status, Status::Succeeded);
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_NE(warning.find("objs/mountains.obj"), std::string::npos) << warning;
    EXPECT_TRUE(viewer.mesh.tris.empty());
    const Surface& frame = *viewer.GetLayer(0)->image.surface;
    const std::size_t foot = std::size_t(720 * 440);
    for (std::size_t at = 0; at < foot; ++at) ASSERT_EQ(frame.pixels[at], Grey(0));
    EXPECT_NE(std::count(frame.pixels.begin() + std::ptrdiff_t(foot), frame.pixels.end(), Rgba(255, 255, 255)), 0);
}

}  // namespace
}  // namespace morvane

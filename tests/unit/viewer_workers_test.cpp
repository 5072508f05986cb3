#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame_workers.h"
#include "kestrum/row_fills.h"
#include "viewer_probe.h"

namespace morvane {
namespace {

using vok::Rgba;

// A probe whose frame uses `workers` frame workers.
class WorkersProbe : public ViewerProbe {
public:
    explicit WorkersProbe(int workers) { schedule.SetWorkerCount(workers); }
    void SetDepthTest(bool on) { schedule.SetDepthTest(on); }
    using Morvane::spinAngle;
};

struct View {
    const char* name;
    Vec3 position;
    float yaw;
    float spin;
};

// Straight on; walked in and turned, so that the near plane and every canvas edge cut
// triangles; spun, for another depth order.
const View kViews[] = {
    {"first frame", {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
    {"walked in and turned", {1.5f, 2.0f, 9.0f}, 0.4f, 0.0f},
    {"spun", {0.0f, -1.0f, 2.0f}, -0.3f, 1.7f},
};

void Render(WorkersProbe& viewer, const View& view) {
    viewer.camera.position = view.position;
    viewer.camera.yaw = view.yaw;
    viewer.spinAngle = view.spin;
    viewer.Frame();
}

// In both modes: faces sorted far to near, and each pixel's depth tested.
TEST(ViewerWorkers, EveryWorkerCountGivesTheSingleThreadedListAndCanvas) {
    WorkersProbe serial(1);
    ASSERT_TRUE(serial.mesh.LoadObj("objs/mountains.obj"));
    for (int count : {2, 3, 7}) {
        for (bool depthTest : {false, true}) {
            WorkersProbe viewer(count);
            viewer.mesh = serial.mesh;
            serial.SetDepthTest(depthTest);
            viewer.SetDepthTest(depthTest);
            for (const View& view : kViews) {
                SCOPED_TRACE(std::string(view.name) + ", workers " + std::to_string(count) +
                             (depthTest ? ", depth test" : ", far to near"));
                Render(serial, view);
                Render(viewer, view);
                ASSERT_EQ(viewer.RasterList().size(), serial.RasterList().size());
                EXPECT_GT(viewer.RasterList().size(), 1000u);
                EXPECT_EQ(std::memcmp(viewer.RasterList().data(), serial.RasterList().data(),
                                      serial.RasterList().size() * sizeof(Tri)),
                          0);
                EXPECT_TRUE(viewer.canvas.pixels == serial.canvas.pixels);
            }
        }
    }
}

TEST(ViewerWorkers, BadCoordinatesDrawAsOnOneThread) {
    // Overflowing and underflowing normals, a floor spanning two billion units, NaN and
    // infinite corners, repeated so that every chunk and band holds some.
    std::string obj =
        "v 3e38 3e38 3e38\nv -3e38 2e38 1\nv 1 -3e38 -3e38\n"
        "v 1e-30 -1 1e-30\nv 2e-30 -1 1e-30\nv 1e-30 -1 2e-30\n"
        "v 0 -1 -15\nv 1e38 -1 -15\nv -1 -1 3e38\n"
        "v 1e9 -1 -15.8\nv -1e9 -1 -15.8\nv 0 -1 1e9\n"
        "v nan 1 1\nv 2 inf 1\nv 1 1 -inf\nv 2 3 4\nv -5 1 2\nv 1 -4 -3\n";
    for (int i = 0; i < 200; ++i)
        obj += "f 1 2 3\nf 3 2 1\nf 4 5 6\nf 6 5 4\nf 7 8 9\nf 7 9 8\nf 10 11 12\nf 13 16 17\nf 14 17 18\n"
               "f 15 16 18\nf 16 17 18\nf 18 17 16\n";
    for (bool depthTest : {false, true}) {
        SCOPED_TRACE(depthTest ? "depth test" : "far to near");
        WorkersProbe serial(1);
        WorkersProbe viewer(3);
        serial.SetDepthTest(depthTest);
        viewer.SetDepthTest(depthTest);
        serial.LoadText(obj);
        viewer.LoadText(obj);
        serial.Frame();
        viewer.Frame();
        EXPECT_TRUE(viewer.canvas.pixels == serial.canvas.pixels);
        ASSERT_EQ(viewer.RasterList().size(), serial.RasterList().size());
        EXPECT_EQ(std::memcmp(viewer.RasterList().data(), serial.RasterList().data(),
                              serial.RasterList().size() * sizeof(Tri)),
                  0);
    }
}

// Filled row range by row range, or run by run as ForEachTriangleRun hands the runs out
// (as the depth test fills), a triangle covers the pixels of its whole fill.
TEST(ViewerWorkers, ATriangleFilledRowRangeByRowRangeIsTheWholeFill) {
    // Corners on and off the canvas, thin and steep, flat-topped and flat-bottomed.
    WorkersProbe whole(1);
    WorkersProbe banded(1);
    WorkersProbe runs(1);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> coordinate(-40, 520);
    std::uniform_int_distribution<int32_t> cut(-3, 483);
    for (int trial = 0; trial < 400; ++trial) {
        int32_t c[6];
        for (int32_t& v : c) v = coordinate(random);
        if (trial % 5 == 0) c[3] = c[1];
        if (trial % 7 == 0) c[4] = c[2] + 1;
        const Rgba colour(uint8_t(trial), 90, 200, 255);
        whole.FillTriangle(c[0], c[1], c[2], c[3], c[4], c[5], colour);
        // Rows split at three random places; each range filled on its own.
        int32_t cuts[4] = {cut(random), cut(random), cut(random), 480};
        std::sort(cuts, cuts + 3);
        int32_t from = -10;
        for (int32_t to : cuts) {
            vok::FillTriangleRows(banded, c[0], c[1], c[2], c[3], c[4], c[5], colour, from, to - 1);
            vok::ForEachTriangleRun(c[0], c[1], c[2], c[3], c[4], c[5], from, to - 1,
                                    [&](int64_t first, int64_t last, int64_t y) {
                                        ASSERT_GE(y, from);
                                        ASSERT_LT(y, to);
                                        for (int64_t x = first; x <= last; ++x)
                                            runs.PlotPixel(int32_t(x), int32_t(y), colour);
                                    });
            from = to;
        }
        ASSERT_TRUE(banded.canvas.pixels == whole.canvas.pixels) << "trial " << trial;
        ASSERT_TRUE(runs.canvas.pixels == whole.canvas.pixels) << "trial " << trial;
    }
}

// PlotPixel of the application's own: the frame keeps one thread and its pixel order.
class PlottingProbe : public WorkersProbe {
public:
    explicit PlottingProbe(int workers) : WorkersProbe(workers) {}
    bool PlotPixel(int32_t x, int32_t y, Rgba colour) override {
        plotted.push_back(uint64_t(uint32_t(y * 720 + x)) << 32 | colour.Word());
        return Morvane::PlotPixel(x, y, colour);
    }
    std::vector<uint64_t> plotted;
};

TEST(ViewerWorkers, AnOverriddenPlotPixelSeesTheSingleThreadedOrder) {
    for (bool depthTest : {false, true}) {
        SCOPED_TRACE(depthTest ? "depth test" : "far to near");
        PlottingProbe serial(1);
        PlottingProbe viewer(2);
        ASSERT_TRUE(serial.mesh.LoadObj("objs/mountains.obj"));
        viewer.mesh = serial.mesh;
        serial.SetDepthTest(depthTest);
        viewer.SetDepthTest(depthTest);
        Render(serial, kViews[1]);
        Render(viewer, kViews[1]);
        EXPECT_GT(serial.plotted.size(), 720u * 480u);
        EXPECT_TRUE(viewer.plotted == serial.plotted);
    }
}

TEST(FrameWorkers, EveryWorkerRunsEachJobOnceAndTheTeamIsReused) {
    for (int count : {1, 2, 4}) {
        FrameWorkers team(count);
        ASSERT_EQ(team.Count(), count);
        std::vector<int> runs(std::size_t(count), 0);
        for (int job = 0; job < 50; ++job) team.Run([&](int worker) { runs[std::size_t(worker)] += 1; });
        for (int r : runs) EXPECT_EQ(r, 50);
    }
    EXPECT_EQ(FrameWorkers(0).Count(), 1);
}

}  // namespace
}  // namespace morvane

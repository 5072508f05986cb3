#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "depth_fill.h"
#include "draw_order_sort.h"
#include "frame_workers.h"
#include "geometry.h"
#include "kestrum/surface.h"
#include "pipeline.h"

namespace vok {
class Kestrum;
}

namespace morvane {

// The frame's stages (pipeline.h) on a team of frame workers: the geometry and the depth
// sort into a raster list in draw order, then the fills into the canvas. The team and every
// working list belong to this object and are kept from frame to frame, so that a frame
// allocates nothing once they have grown. Whatever the number of workers, a frame gives the
// raster list and the canvas of the single-threaded frame, bit for bit.
class FrameSchedule {
public:
    FrameSchedule() = default;
    FrameSchedule(const FrameSchedule&) = delete;
    FrameSchedule& operator=(const FrameSchedule&) = delete;

    // How many workers the first frame starts: by default the engine thread and the rest of
    // the cores, or KESTRUM_FRAME_THREADS; 1 keeps every stage on the calling thread. No
    // effect once a frame has started the team.
    void SetWorkerCount(int count) { workerCount = count; }

    // True: the frames that follow test each pixel's depth instead of sorting triangles
    // far to near; the raster list keeps mesh order.
    void SetDepthTest(bool on) { depthTest = on; }
    bool DepthTest() const { return depthTest; }

    // The geometry and sort stages: `mesh` onto the canvas of `engine`, far to near (or,
    // with the depth test, in mesh order), in RasterList().
    void BuildRasterList(const std::vector<Tri>& mesh, const FrameSetup& frame, vok::Kestrum& engine);
    // Fills the raster list's triangles into the canvas of `engine`, in draw order and cut
    // to its edges, over what the canvas holds. The engine that BuildRasterList drew for,
    // its draw target and pixel mode unchanged since.
    void DrawRasterList(vok::Kestrum& engine);

    // The last frame's triangles on the canvas, in draw order.
    const std::vector<Tri>& RasterList() const { return rasterList; }

private:
    // An item on cache lines of its own: workers that grow neighbouring lists at the same
    // time would otherwise take the line that holds their ends from each other.
    template <typename T>
    struct alignas(64) OwnLines {
        T item;
    };
    // One fill as the fill stage hands it over: its corners and its colour.
    struct FillCommand {
        int32_t x1, y1, x2, y2, x3, y3;
        vok::Rgba colour;
    };
    // The team, made by the first frame.
    FrameWorkers& Workers();
    void BuildRasterListSerial(const std::vector<Tri>& mesh, const FrameSetup& frame);
    void BuildRasterListInParallel(const std::vector<Tri>& mesh, const FrameSetup& frame, vok::Kestrum& engine);
    // Bands of the canvas's `height` rows for the fills of `chunks` chunks of the draw
    // order, with empty bins.
    void SetUpBands(int chunks, int32_t height);
    void DrawRasterListInBands(vok::Kestrum& engine);
    // The depth test's frame: the geometry alone, on the team when it has several
    // workers, joined in mesh order; then the depth-tested fills, in bands of rows when
    // they can store straight into the canvas.
    void BuildRasterListUnsorted(const std::vector<Tri>& mesh, const FrameSetup& frame);
    void DrawWithDepth(vok::Kestrum& engine);
    // The number of mesh chunks for a frame of `total` triangles on the team.
    int ChunkCount(std::size_t total);

    int workerCount = FrameWorkers::ChosenCount();
    bool depthTest = false;
    DepthBuffer depthBuffer;
    std::unique_ptr<FrameWorkers> workers;

    // The single-threaded frame's lists: the geometry stage's, the raster list (in draw
    // order once sorted), the depth sort's keys and the list it gathers into, and the
    // canvas clip's queue. The parallel frame uses the raster list and the keys too.
    GeometryLists geometryLists;
    std::vector<Tri> rasterList;
    std::vector<uint64_t> depthKeys;
    std::vector<Tri> sortedList;
    std::vector<Tri> edgeQueue;

    // Per worker: the geometry stage's lists and the canvas clip's queue.
    std::vector<OwnLines<GeometryLists>> workerLists;
    std::vector<OwnLines<std::vector<Tri>>> workerQueues;
    // Per chunk of the mesh: its raster triangles, their keys, and where its keys start in
    // the joined list.
    std::vector<OwnLines<std::vector<Tri>>> chunkRaster;
    std::vector<OwnLines<std::vector<uint64_t>>> chunkKeys;
    std::vector<std::size_t> chunkOffsets;
    // Per chunk of the draw order: its fills sorted into bands of rows,
    // chunkFills[chunk * bandCount + band], when the frame's fills go in bands. Band b
    // holds rows bandStarts[b] to bandStarts[b + 1] - 1; rowBand gives each row's band.
    bool fillsInBands = false;
    int fillChunks = 0;
    int bandCount = 0;
    std::vector<int32_t> bandStarts;
    std::vector<int> rowBand;
    // The bands in the order the fill stage hands them out, and their numbers of fills.
    std::vector<int> bandOrder;
    std::vector<std::size_t> bandFills;
    std::vector<OwnLines<std::vector<FillCommand>>> chunkFills;
    // The parallel depth sort's working list.
    std::vector<draw_order::SortRange<uint64_t>> sortParts;
};

}  // namespace morvane

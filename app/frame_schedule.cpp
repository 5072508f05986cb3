#include "frame_schedule.h"

#include <algorithm>
#include <atomic>

#include "kestrum/kestrum.h"
#include "kestrum/row_fills.h"

namespace morvane {

namespace {

// Parts a list is cut into per worker, handed out in turn so that a worker whose parts are
// quick takes more of them.
constexpr int kChunksPerWorker = 8;
constexpr int kBandsPerWorker = 4;

// In the parallel frame a key's low half numbers its triangle by chunk and place in the
// chunk's raster list: at most kMaxChunks chunks of at most 2^kPlaceBits triangles.
constexpr int kPlaceBits = 24;
constexpr uint64_t kPlaceMask = (uint64_t(1) << kPlaceBits) - 1;
constexpr std::size_t kMaxChunks = 256;
// The near clip cuts a triangle into two at most, so chunks of this many mesh triangles
// always number their raster triangles in kPlaceBits.
constexpr std::size_t kMaxChunkTriangles = std::size_t(1) << (kPlaceBits - 1);

// Triangles the gather copies before it cuts them to the canvas, while they are in the cache.
constexpr std::size_t kGatherBatch = 256;

// The shading gives every raster triangle an alpha of 255, and whether the fills store
// runs straight into the canvas depends on no more of a colour than that.
const vok::Rgba kOpaque{0, 0, 0, 255};

// Hands chunks 0..count - 1 out to the workers, each once.
class ChunkCounter {
public:
    explicit ChunkCounter(int total) : count(total) {}
    template <typename Work>
    void Each(Work&& work) {
        for (int c = next.fetch_add(1, std::memory_order_relaxed); c < count;
             c = next.fetch_add(1, std::memory_order_relaxed))
            work(c);
    }

private:
    const int count;
    std::atomic<int> next{0};
};

// [first, last) of `total` split into `parts` near-equal parts.
std::size_t PartStart(std::size_t total, int parts, int part) { return total * std::size_t(part) / std::size_t(parts); }

}  // namespace

FrameWorkers& FrameSchedule::Workers() {
    if (!workers) {
        workers = std::make_unique<FrameWorkers>(workerCount);
        const std::size_t n = std::size_t(workers->Count());
        // Lists that workers fill get their room here, on the engine thread, wherever a
        // bound is known: a list grown by a worker would take its memory from that
        // thread's own heap, and lists passed between threads leave each heap room the
        // other cannot use.
        workerLists.resize(n);
        workerQueues.resize(n);
        for (std::size_t w = 0; w < n; ++w) {
            workerLists[w].item.viewed.reserve(kGeometryBatch);
            workerLists[w].item.clipped.reserve(2 * kGeometryBatch);
            workerQueues[w].item.reserve(kCanvasClipQueue);
        }
        sortParts.reserve(draw_order::SortOnTeamParts(workers->Count()));
    }
    return *workers;
}

void FrameSchedule::BuildRasterList(const std::vector<Tri>& mesh, const FrameSetup& frame, vok::Kestrum& engine) {
    fillsInBands = false;
    if (depthTest) {
        BuildRasterListUnsorted(mesh, frame);
        return;
    }
    if (Workers().Count() == 1 || mesh.size() > kMaxChunks * kMaxChunkTriangles)
        BuildRasterListSerial(mesh, frame);
    else
        BuildRasterListInParallel(mesh, frame, engine);
}

void FrameSchedule::BuildRasterListSerial(const std::vector<Tri>& mesh, const FrameSetup& frame) {
    rasterList.clear();
    BuildRasterChunk(mesh, 0, mesh.size(), frame, geometryLists, rasterList);
    depthKeys.clear();
    AppendDepthKeys(rasterList.data(), rasterList.data() + rasterList.size(), 0, depthKeys);
    SortDepthKeys(depthKeys.data(), depthKeys.data() + depthKeys.size());
    sortedList.clear();
    GatherInKeyOrder(rasterList, depthKeys.data(), depthKeys.data() + depthKeys.size(), sortedList);
    rasterList.swap(sortedList);
}

void FrameSchedule::BuildRasterListInParallel(const std::vector<Tri>& mesh, const FrameSetup& frame,
                                              vok::Kestrum& engine) {
    FrameWorkers& team = Workers();
    const std::size_t total = mesh.size();
    const int chunks = ChunkCount(total);
    chunkRaster.resize(std::size_t(chunks));
    chunkKeys.resize(std::size_t(chunks));
    // The near clip makes two pieces of a triangle at most. Room that is never written
    // takes address space only.
    for (int c = 0; c < chunks; ++c) {
        const std::size_t most = 2 * (PartStart(total, chunks, c + 1) - PartStart(total, chunks, c));
        chunkRaster[std::size_t(c)].item.reserve(most);
        chunkKeys[std::size_t(c)].item.reserve(most);
    }

    // The geometry, chunk by chunk, with keys that number each triangle by chunk and place.
    ChunkCounter geometry(chunks);
    team.Run([&](int worker) {
        geometry.Each([&](int c) {
            std::vector<Tri>& raster = chunkRaster[std::size_t(c)].item;
            raster.clear();
            BuildRasterChunk(mesh, PartStart(total, chunks, c), PartStart(total, chunks, c + 1), frame,
                             workerLists[std::size_t(worker)].item, raster);
            chunkKeys[std::size_t(c)].item.clear();
            AppendDepthKeys(raster.data(), raster.data() + raster.size(), std::size_t(c) << kPlaceBits,
                            chunkKeys[std::size_t(c)].item);
        });
    });

    // The keys joined in mesh order: their depth halves are the single-threaded frame's, in
    // its order, so the sort moves them as it moves that frame's keys.
    std::vector<std::size_t>& offsets = chunkOffsets;
    offsets.assign(std::size_t(chunks) + 1, 0);
    for (int c = 0; c < chunks; ++c) offsets[std::size_t(c) + 1] = offsets[std::size_t(c)] + chunkRaster[std::size_t(c)].item.size();
    const std::size_t rasterCount = offsets.back();
    depthKeys.resize(rasterCount);
    ChunkCounter join(chunks);
    team.Run([&](int) {
        join.Each([&](int c) {
            const std::vector<uint64_t>& keys = chunkKeys[std::size_t(c)].item;
            std::copy(keys.begin(), keys.end(), depthKeys.begin() + std::ptrdiff_t(offsets[std::size_t(c)]));
        });
    });
    SortDepthKeys(depthKeys.data(), depthKeys.data() + depthKeys.size(), team, sortParts);

    // The gather into draw order. When the fills store straight into the canvas, each batch
    // is also cut to the canvas and its fills sorted into bands of rows, while in the cache.
    const int32_t width = engine.CanvasWidth();
    const int32_t height = engine.CanvasHeight();
    fillsInBands = vok::StoresRunsDirectly(engine, kOpaque);
    if (fillsInBands) SetUpBands(chunks, height);
    rasterList.resize(rasterCount);
    ChunkCounter gather(chunks);
    team.Run([&](int worker) {
        gather.Each([&](int c) {
            OwnLines<std::vector<FillCommand>>* bins =
                fillsInBands ? &chunkFills[std::size_t(c) * std::size_t(bandCount)] : nullptr;
            // Two pointers, which std::function holds without allocating.
            const FillFunction keep = [this, bins](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                                                   int32_t y3, vok::Rgba colour) {
                const int32_t top = std::min({y1, y2, y3});
                const int32_t bottom = std::max({y1, y2, y3});
                for (int b = rowBand[std::size_t(top)], last = rowBand[std::size_t(bottom)]; b <= last; ++b)
                    bins[b].item.push_back(FillCommand{x1, y1, x2, y2, x3, y3, colour});
            };
            const std::size_t end = PartStart(rasterCount, chunks, c + 1);
            for (std::size_t from = PartStart(rasterCount, chunks, c); from < end; from += kGatherBatch) {
                const std::size_t to = std::min(end, from + kGatherBatch);
                for (std::size_t k = from; k < to; ++k) {
                    const uint32_t number = uint32_t(depthKeys[k]);
                    rasterList[k] = chunkRaster[number >> kPlaceBits].item[number & kPlaceMask];
                }
                if (bins != nullptr)
                    FillRasterList(rasterList.data() + from, rasterList.data() + to, width, height,
                                   workerQueues[std::size_t(worker)].item, keep);
            }
        });
    });
}

int FrameSchedule::ChunkCount(std::size_t total) {
    return int(std::min(kMaxChunks, std::max(std::size_t(Workers().Count() * kChunksPerWorker),
                                             (total + kMaxChunkTriangles - 1) / kMaxChunkTriangles)));
}

void FrameSchedule::BuildRasterListUnsorted(const std::vector<Tri>& mesh, const FrameSetup& frame) {
    FrameWorkers& team = Workers();
    const std::size_t total = mesh.size();
    rasterList.clear();
    if (team.Count() == 1) {
        BuildRasterChunk(mesh, 0, total, frame, geometryLists, rasterList);
        return;
    }
    const int chunks = ChunkCount(total);
    chunkRaster.resize(std::size_t(chunks));
    for (int c = 0; c < chunks; ++c)
        chunkRaster[std::size_t(c)].item.reserve(2 * (PartStart(total, chunks, c + 1) - PartStart(total, chunks, c)));
    ChunkCounter geometry(chunks);
    team.Run([&](int worker) {
        geometry.Each([&](int c) {
            std::vector<Tri>& raster = chunkRaster[std::size_t(c)].item;
            raster.clear();
            BuildRasterChunk(mesh, PartStart(total, chunks, c), PartStart(total, chunks, c + 1), frame,
                             workerLists[std::size_t(worker)].item, raster);
        });
    });
    chunkOffsets.assign(std::size_t(chunks) + 1, 0);
    for (int c = 0; c < chunks; ++c)
        chunkOffsets[std::size_t(c) + 1] = chunkOffsets[std::size_t(c)] + chunkRaster[std::size_t(c)].item.size();
    rasterList.resize(chunkOffsets.back());
    ChunkCounter join(chunks);
    team.Run([&](int) {
        join.Each([&](int c) {
            const std::vector<Tri>& raster = chunkRaster[std::size_t(c)].item;
            std::copy(raster.begin(), raster.end(), rasterList.begin() + std::ptrdiff_t(chunkOffsets[std::size_t(c)]));
        });
    });
}

void FrameSchedule::DrawWithDepth(vok::Kestrum& engine) {
    const int32_t width = engine.CanvasWidth();
    const int32_t height = engine.CanvasHeight();
    depthBuffer.Reset(width, height);
    const Tri* const first = rasterList.data();
    const Tri* const last = first + rasterList.size();
    vok::Surface* const canvas = engine.DrawTarget();
    // Straight into the canvas, band by band, when a fill would store its runs there;
    // else every pixel through PlotPixel, in order, on this thread.
    if (canvas == nullptr || canvas->width != width || canvas->height != height ||
        !vok::StoresRunsDirectly(engine, kOpaque) || Workers().Count() == 1) {
        DepthTarget target;
        if (canvas != nullptr && canvas->width == width && canvas->height == height &&
            vok::StoresRunsDirectly(engine, kOpaque)) {
            target.pixels = canvas->pixels.data();
        } else {
            target.plot = [&engine](int32_t x, int32_t y, vok::Rgba colour) { engine.PlotPixel(x, y, colour); };
        }
        FillWithDepth(first, last, 0, height - 1, depthBuffer, target, edgeQueue);
        return;
    }
    DepthTarget target;
    target.pixels = canvas->pixels.data();
    const int bands = std::max(1, std::min(Workers().Count() * kBandsPerWorker, int(height)));
    ChunkCounter fill(bands);
    Workers().Run([&](int worker) {
        fill.Each([&](int b) {
            const int32_t top = int32_t(int64_t(height) * b / bands);
            const int32_t bottom = int32_t(int64_t(height) * (b + 1) / bands) - 1;
            FillWithDepth(first, last, top, bottom, depthBuffer, target, workerQueues[std::size_t(worker)].item);
        });
    });
}

void FrameSchedule::SetUpBands(int chunks, int32_t height) {
    bandCount = std::max(1, std::min(Workers().Count() * kBandsPerWorker, int(height)));
    fillChunks = chunks;
    bandStarts.resize(std::size_t(bandCount) + 1);
    for (int b = 0; b <= bandCount; ++b) bandStarts[std::size_t(b)] = int32_t(int64_t(height) * b / bandCount);
    rowBand.resize(std::size_t(height));
    for (int b = 0; b < bandCount; ++b)
        for (int32_t y = bandStarts[std::size_t(b)]; y < bandStarts[std::size_t(b) + 1]; ++y) rowBand[std::size_t(y)] = b;
    chunkFills.resize(std::size_t(chunks) * std::size_t(bandCount));
    for (OwnLines<std::vector<FillCommand>>& bin : chunkFills) bin.item.clear();
}

void FrameSchedule::DrawRasterList(vok::Kestrum& engine) {
    if (depthTest) {
        DrawWithDepth(engine);
        return;
    }
    // The parallel frame's gather has sorted the fills into bands of rows when every fill
    // stores its runs straight into the canvas (no PlotPixel of the application's own,
    // whose calls keep their order); the triangles are all opaque.
    if (fillsInBands) {
        DrawRasterListInBands(engine);
        return;
    }
    const FillFunction fill = [&engine](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                        vok::Rgba colour) { engine.FillTriangle(x1, y1, x2, y2, x3, y3, colour); };
    FillRasterList(rasterList.data(), rasterList.data() + rasterList.size(), engine.CanvasWidth(),
                   engine.CanvasHeight(), edgeQueue, fill);
}

void FrameSchedule::DrawRasterListInBands(vok::Kestrum& engine) {
    // Each band draws its fills in draw order, restricted to its rows: every pixel sees the
    // triangles of the single-threaded frame in the same order.
    const std::size_t bands = std::size_t(bandCount);
    // The bands with the most fills first, so that the last ones handed out are short and
    // the workers finish together.
    bandOrder.resize(bands);
    bandFills.assign(bands, 0);
    for (std::size_t c = 0; c < std::size_t(fillChunks); ++c)
        for (std::size_t b = 0; b < bands; ++b) bandFills[b] += chunkFills[c * bands + b].item.size();
    for (std::size_t b = 0; b < bands; ++b) bandOrder[b] = int(b);
    std::sort(bandOrder.begin(), bandOrder.end(), [this](int a, int b) {
        return bandFills[std::size_t(a)] > bandFills[std::size_t(b)] ||
               (bandFills[std::size_t(a)] == bandFills[std::size_t(b)] && a < b);
    });
    ChunkCounter fill(bandCount);
    Workers().Run([&](int) {
        fill.Each([&](int turn) {
            const int b = bandOrder[std::size_t(turn)];
            const int32_t firstRow = bandStarts[std::size_t(b)];
            const int32_t lastRow = bandStarts[std::size_t(b) + 1] - 1;
            for (std::size_t c = 0; c < std::size_t(fillChunks); ++c)
                for (const FillCommand& f : chunkFills[c * bands + std::size_t(b)].item)
                    vok::FillTriangleRows(engine, f.x1, f.y1, f.x2, f.y2, f.x3, f.y3, f.colour, firstRow, lastRow);
        });
    });
    // Bins grow on the workers, without a bound known beforehand; a bin that came near its
    // room gets twice this frame's on the engine thread, so that workers seldom grow one.
    for (OwnLines<std::vector<FillCommand>>& bin : chunkFills) {
        std::vector<FillCommand>& fills = bin.item;
        if (fills.capacity() < fills.size() + fills.size() / 2) {
            std::vector<FillCommand> roomier;
            roomier.reserve(2 * fills.size());
            fills.swap(roomier);
        }
    }
}

}  // namespace morvane

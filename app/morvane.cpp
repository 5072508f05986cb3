#include "morvane.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "framing.h"
#include "kestrum/errors.h"
#include "model_import.h"
#include "overlay.h"
#include "obj_loader.h"

namespace {

const vok::Rgba kClearColour{0, 0, 0, 255};

// "1 line", "2 lines".
std::string Counted(std::size_t count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// For a relative path: the folder it was taken from, so that a user who started the viewer
// elsewhere sees why it is not found.
std::string WhereLooked(const std::string& path) {
    std::error_code error;
    if (std::filesystem::path(path).is_absolute()) return "";
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? "" : " (relative to the working folder " + here.string() + ")";
}

}  // namespace

Morvane::Morvane(ViewerOptions chosen) : options(std::move(chosen)) { applicationName = "3D Engine"; }

Vec3 Morvane::LoadModel() {
    const std::string& path = options.meshPath;
    mesh.tris.clear();
    if (!IsObjPath(path)) {
        ImportForeignModel();
        return (options.meshGiven && options.fit) ? FrameMesh(mesh).cameraPosition : Vec3{};
    }
    ObjSkipped skipped;
    // The viewer still runs without its mesh, showing an empty scene.
    // A close request during the load ends it: the file may be one that never ends, or never
    // delivers (a pipe without a writer).
    const ObjRead read =
        LoadObjFile(mesh, path, ObjWorkers(), kParallelBytes, &skipped, [this] { return StopRequested(); });
    if (read == ObjRead::NotOpened) std::cerr << "viewer: cannot open " << path << WhereLooked(path) << "; showing an empty scene\n";
    // One line for all that was left out, however much.
    if (skipped.lines != 0 || skipped.faces != 0)
        std::cerr << "viewer: " << path << ": skipped " << Counted(skipped.lines, "line")
                  << " it does not understand and " << Counted(skipped.faces, "face")
                  << " with a corner that names no vertex, or fewer than three corners\n";
    if (options.meshGiven && options.fit) return FrameMesh(mesh).cameraPosition;
    return Vec3{0.0f, 0.0f, 0.0f, 1.0f};
}

void Morvane::ImportForeignModel() {
    const std::string& path = options.meshPath;
    std::string reason;
    switch (ImportModel(mesh, path, reason, [this] { return StopRequested(); })) {
    case ImportResult::Read:
    case ImportResult::Stopped: break;
    case ImportResult::Unreadable:
        std::cerr << "viewer: " << path << ": " << reason << "; showing an empty scene\n";
        break;
    case ImportResult::ImporterFailed:
        importFailed = true;
        vok::ReportError(vok::ErrorCode::ModelNotImported, path + ": " + reason + "; showing an empty scene");
        break;
    }
}

Morvane::~Morvane() {
    if (loader.joinable()) loader.join();
}

bool Morvane::OnCreate() {
    // The load runs on its own thread; a run that takes more than half a second shows its
    // progress in frames. Runs of a set number of frames wait for it, so that their first
    // frame always shows the model.
    loadStart = std::chrono::steady_clock::now();
    loadDone.store(false);
    loader = std::thread([this] {
        loadedCameraPosition = LoadModel();
        loadDone.store(true, std::memory_order_release);
    });
    const auto patience = std::chrono::milliseconds(500);
    while (!loadDone.load(std::memory_order_acquire) &&
           (options.frames > 0 || std::chrono::steady_clock::now() - loadStart < patience))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (loadDone.load(std::memory_order_acquire)) {
        loader.join();
        camera.position = loadedCameraPosition;
    } else {
        loading = true;
    }
    projection = Perspective(90.0f, float(CanvasHeight()) / float(CanvasWidth()), 0.1f, 1000.0f);
    return true;
}

bool Morvane::OnFrame(float elapsed) {
    const auto start = std::chrono::steady_clock::now();
    if (loading) {
        if (!loadDone.load(std::memory_order_acquire)) {
            // A close request ends the program at once: a reader that cannot be stopped
            // is not waited for.
            if (StopRequested()) std::_Exit(0);
            DrawLoading();
            return true;
        }
        loader.join();
        loading = false;
        camera.position = loadedCameraPosition;
        applicationName = "3D Engine";
    }
    MoveCamera(elapsed);
    BuildRasterList();
    DrawRasterList();
    // F5 reads the model again for the next frame; the camera stays where it is.
    if (KeyState(vok::KeyCode::F5).wentDown) LoadModel();
    if (KeyState(vok::KeyCode::F3).wentDown) overlayShown = !overlayShown;
    if (overlayShown) DrawOverlay(elapsed);
    SaveScreenshotOnKey();
    frameSecondsTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    framesRun += 1;
    return options.frames == 0 || framesRun < options.frames;
}

bool Morvane::OnDestroy() {
    screenshotSaved = options.screenshotPath.empty() || SaveScreenshot(options.screenshotPath) == vok::Status::Succeeded;
    if (!screenshotSaved)
        std::cerr << "viewer: cannot save the screenshot " << options.screenshotPath
                  << "; check that its folder exists and is writable\n";
    return true;
}

double Morvane::MeanFrameMilliseconds() const {
    return framesRun == 0 ? 0.0 : 1000.0 * frameSecondsTotal / double(framesRun);
}

void Morvane::MoveCamera(float elapsed) {
    using vok::KeyCode;
    CameraControls held;
    held.up = KeyState(KeyCode::Up).isDown;
    held.down = KeyState(KeyCode::Down).isDown;
    held.left = KeyState(KeyCode::Left).isDown;
    held.right = KeyState(KeyCode::Right).isDown;
    held.turnLeft = KeyState(KeyCode::A).isDown;
    held.turnRight = KeyState(KeyCode::D).isDown;
    held.forward = KeyState(KeyCode::W).isDown;
    held.back = KeyState(KeyCode::S).isDown;
    camera.Move(held, elapsed);
    // The drag turns the view after the move, as the keys' turn does: walking follows it
    // from the next frame.
    const vok::Int2 pointer = PointerPosition();
    if (MouseButtonState(vok::MouseRight).isDown) {
        if (dragging) camera.Look(pointer.x - dragFrom.x, pointer.y - dragFrom.y);
        dragging = true;
        dragFrom = pointer;
    } else {
        dragging = false;
    }
    wheelRemainder += WheelDelta();
    const int32_t notches = wheelRemainder / 120;
    wheelRemainder -= notches * 120;
    if (notches != 0) camera.ChangeSpeed(notches);
}

FrameWorkers& Morvane::Workers() {
    if (!workers) {
        workers = std::make_unique<FrameWorkers>(frameWorkerCount);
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

void Morvane::BuildRasterList() {
    const FrameSetup frame = SetUpFrame(camera, spinAngle, projection, CanvasWidth(), CanvasHeight());
    camera.Drawn();
    fillsInBands = false;
    if (Workers().Count() == 1 || mesh.tris.size() > kMaxChunks * kMaxChunkTriangles)
        BuildRasterListSerial(frame);
    else
        BuildRasterListInParallel(frame);
}

void Morvane::BuildRasterListSerial(const FrameSetup& frame) {
    rasterList.clear();
    BuildRasterChunk(mesh.tris, 0, mesh.tris.size(), frame, geometryLists, rasterList);
    depthKeys.clear();
    AppendDepthKeys(rasterList.data(), rasterList.data() + rasterList.size(), 0, depthKeys);
    SortDepthKeys(depthKeys.data(), depthKeys.data() + depthKeys.size());
    sortedList.clear();
    GatherInKeyOrder(rasterList, depthKeys.data(), depthKeys.data() + depthKeys.size(), sortedList);
    rasterList.swap(sortedList);
}

void Morvane::BuildRasterListInParallel(const FrameSetup& frame) {
    FrameWorkers& team = Workers();
    const std::size_t total = mesh.tris.size();
    const int chunks = int(std::min(kMaxChunks, std::max(std::size_t(team.Count() * kChunksPerWorker),
                                                          (total + kMaxChunkTriangles - 1) / kMaxChunkTriangles)));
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
            BuildRasterChunk(mesh.tris, PartStart(total, chunks, c), PartStart(total, chunks, c + 1), frame,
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
    fillsInBands = StoresRunsDirectly(kClearColour);
    if (fillsInBands) SetUpBands(chunks);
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
                    FillRasterList(rasterList.data() + from, rasterList.data() + to, CanvasWidth(), CanvasHeight(),
                                   workerQueues[std::size_t(worker)].item, keep);
            }
        });
    });
}

void Morvane::SetUpBands(int chunks) {
    const int32_t height = CanvasHeight();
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

void Morvane::DrawRasterList() {
    FillRectangle(0, 0, CanvasWidth(), CanvasHeight(), kClearColour);
    // The parallel frame's gather has sorted the fills into bands of rows when every fill
    // stores its runs straight into the canvas (no PlotPixel of the application's own,
    // whose calls keep their order); the triangles are all opaque.
    if (fillsInBands) {
        DrawRasterListInBands();
        return;
    }
    const FillFunction fill = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                     vok::Rgba colour) { FillTriangle(x1, y1, x2, y2, x3, y3, colour); };
    FillRasterList(rasterList.data(), rasterList.data() + rasterList.size(), CanvasWidth(), CanvasHeight(), edgeQueue,
                   fill);
}

std::string Morvane::OverlayText(float elapsed) const {
    OverlayFacts facts;
    facts.framesPerSecond = FramesLastSecond();
    facts.frameSeconds = elapsed;
    facts.trianglesDrawn = rasterList.size();
    facts.trianglesTotal = mesh.tris.size();
    facts.camera = camera;
    const std::size_t slash = options.meshPath.find_last_of("/\\");
    facts.model = slash == std::string::npos ? options.meshPath : options.meshPath.substr(slash + 1);
    return ::OverlayText(facts);
}

void Morvane::DrawOverlay(float elapsed) {
    const std::string text = OverlayText(elapsed);
    const vok::Int2 size = TextSize(text);
    FillRectangle(2, 2, size.x + 4, size.y + 4, vok::Rgba{0, 0, 48, 255});
    DrawString(4, 4, text, vok::Rgba{255, 255, 160, 255});
}

void Morvane::DrawLoading() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
    char text[64];
    std::snprintf(text, sizeof text, "loading %.1f s", seconds);
    applicationName = std::string("3D Engine - ") + text;
    const std::size_t slash = options.meshPath.find_last_of("/\\");
    const std::string line = (slash == std::string::npos ? options.meshPath : options.meshPath.substr(slash + 1)) + "\n" + text;
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    FillRectangle(0, 0, w, h, kClearColour);
    DrawString(w / 2 - 100, h / 2 - 30, line, vok::Rgba{255, 255, 255, 255});
    // A bar that sweeps once a second: the reader does not report how far it is.
    const int32_t barWidth = 200;
    FillRectangle(w / 2 - 100, h / 2, barWidth, 8, vok::Rgba{48, 48, 48, 255});
    const int32_t at = int32_t(std::fmod(seconds, 1.0) * (barWidth - 40));
    FillRectangle(w / 2 - 100 + at, h / 2, 40, 8, vok::Rgba{255, 255, 160, 255});
}

void Morvane::DrawRasterListInBands() {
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
                    FillTriangleRows(f.x1, f.y1, f.x2, f.y2, f.x3, f.y3, f.colour, firstRow, lastRow);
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

#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera.h"
#include "frame_workers.h"
#include "geometry.h"
#include "viewer_options.h"
#include "kestrum/kestrum.h"
#include "pipeline.h"

// The mesh viewer: a walk-through camera over a flat-shaded mesh.
class Morvane : public vok::Kestrum {
public:
    explicit Morvane(ViewerOptions options = {});
    ~Morvane() override;
    bool OnCreate() override;
    bool OnFrame(float elapsed) override;
    bool OnDestroy() override;

    // Frames run and their mean OnFrame time, for the line that --frames prints.
    int64_t FramesRun() const { return framesRun; }
    // True when a run of set frames or with a screenshot to save met a model that its
    // importer failed on (a crash, or a limit on its memory or time): such a run fails.
    bool ModelFailedRun() const { return importFailed && (options.frames > 0 || !options.screenshotPath.empty()); }
    double MeanFrameMilliseconds() const;
    // False once the run has ended without saving the --screenshot picture.
    bool ScreenshotSaved() const { return screenshotSaved; }

    // Vector and matrix math. Every result except Transform's has w = 1; Transform
    // keeps the computed w and never divides by it. The vector operations are defined
    // below, where the frame's inner loops can inline them.
    static Vec3 Sum(const Vec3& a, const Vec3& b);
    static Vec3 Difference(const Vec3& a, const Vec3& b);
    static Vec3 Scaled(const Vec3& v, float k);
    static Vec3 Divided(const Vec3& v, float k);
    static float Dot(const Vec3& a, const Vec3& b);
    static Vec3 Normalised(const Vec3& v);
    static Vec3 Cross(const Vec3& a, const Vec3& b);
    static Vec3 Transform(const Mat4& m, const Vec3& v);
    // With row vectors, a acts first.
    static Mat4 Product(const Mat4& a, const Mat4& b);
    static Mat4 RotationX(float angle);
    static Mat4 RotationY(float angle);
    static Mat4 RotationZ(float angle);
    static Mat4 Translation(float x, float y, float z);
    // aspect is height over width.
    static Mat4 Perspective(float fieldOfViewDegrees, float aspect, float nearPlane,
                            float farPlane);
    static Mat4 CameraToWorld(const Vec3& position, const Vec3& target, const Vec3& up);
    // Only for a rotation block with a translation row, such as CameraToWorld's result.
    static Mat4 InverseRigid(const Mat4& m);
    static Vec3 PlaneIntersection(const Vec3& planePoint, const Vec3& planeNormal, const Vec3& start,
                                  const Vec3& end);
    // Cuts `input` against a plane whose normal points to the kept side; returns how many
    // of out1, out2 were written (0, 1 or 2).
    static int ClipTriangle(const Vec3& planePoint, const Vec3& planeNormal, const Tri& input, Tri& out1,
                            Tri& out2);

protected:
    // Reads options.meshPath into an empty mesh, framing it unless --no-fit or no model was
    // named; reports trouble in one line. Returns the camera start the framing chose, or
    // (0, 0, 0) unframed.
    Vec3 LoadModel();
    // A model other than OBJ, through the model importer; trouble is one line.
    void ImportForeignModel();
    // While a slow first load runs on its own thread: the frame shows its progress.
    void DrawLoading();

    // The F3 overlay's text for the frame just built, and the overlay drawn over it.
    std::string OverlayText(float elapsed) const;
    void DrawOverlay(float elapsed);

    // Keys move and turn the camera, a right-button drag turns and tilts it, the wheel
    // sets its speed; the first stage of every frame.
    void MoveCamera(float elapsed);
    // The geometry and sort stages: the mesh onto the canvas, far to near, in rasterList.
    void BuildRasterList();
    // Clears the canvas and fills rasterList's triangles, cut to the canvas edges.
    void DrawRasterList();

    ViewerOptions options;
    int64_t framesRun = 0;
    double frameSecondsTotal = 0.0;
    bool screenshotSaved = true;

    Mesh mesh;
    Mat4 projection;
    Camera camera;
    float spinAngle = 0.0f;
    // Mouse look: the pointer where the right-button drag was last frame, and the part of
    // a wheel notch not yet applied to the speed.
    bool dragging = false;
    vok::Int2 dragFrom{0, 0};
    int32_t wheelRemainder = 0;
    // The first load, on its own thread once it has taken more than half a second: frames
    // leave the mesh alone until loadDone, and show the time so far instead.
    std::thread loader;
    std::atomic<bool> loadDone{true};
    bool loading = false;
    Vec3 loadedCameraPosition;
    std::chrono::steady_clock::time_point loadStart;
    // The model importer failed on the model (ImportResult::ImporterFailed).
    std::atomic<bool> importFailed{false};
    // F3 shows and hides the overlay.
    bool overlayShown = false;

    // Working lists of the frame, kept to reuse their storage: the geometry stage's, the
    // raster list (in draw order once sorted), the depth sort's keys and the list it
    // gathers into, and the canvas clip's queue.
    GeometryLists geometryLists;
    std::vector<Tri> rasterList;
    std::vector<uint64_t> depthKeys;
    std::vector<Tri> sortedList;
    std::vector<Tri> edgeQueue;

    // How many frame workers the first frame starts: the engine thread and the rest of the
    // cores, or KESTRUM_FRAME_THREADS; 1 keeps every stage on the engine thread.
    int frameWorkerCount = FrameWorkers::ChosenCount();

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
    void BuildRasterListSerial(const FrameSetup& frame);
    void BuildRasterListInParallel(const FrameSetup& frame);
    // Bands of rows for the fills of `chunks` chunks of the draw order, with empty bins.
    void SetUpBands(int chunks);
    void DrawRasterListInBands();

    std::unique_ptr<FrameWorkers> workers;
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

inline Vec3 Morvane::Sum(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 1.0f}; }

inline Vec3 Morvane::Difference(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 1.0f}; }

inline Vec3 Morvane::Scaled(const Vec3& v, float k) { return {v.x * k, v.y * k, v.z * k, 1.0f}; }

inline Vec3 Morvane::Divided(const Vec3& v, float k) { return {v.x / k, v.y / k, v.z / k, 1.0f}; }

inline float Morvane::Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vec3 Morvane::Normalised(const Vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length, 1.0f};
}

inline Vec3 Morvane::Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1.0f};
}

inline Vec3 Morvane::Transform(const Mat4& m, const Vec3& v) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "camera.h"
#include "frame_schedule.h"
#include "geometry.h"
#include "kestrum/kestrum.h"
#include "viewer_options.h"

namespace morvane {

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
    // The geometry and sort stages: the mesh onto the canvas, far to near, in RasterList().
    void BuildRasterList();
    // Clears the canvas and fills RasterList()'s triangles, cut to the canvas edges.
    void DrawRasterList();
    // The last frame's triangles on the canvas, in draw order.
    const std::vector<Tri>& RasterList() const { return schedule.RasterList(); }

    ViewerOptions options;
    int64_t framesRun = 0;
    double frameSecondsTotal = 0.0;
    bool screenshotSaved = true;

    Mesh mesh;
    Mat4 projection;
    Camera camera;
    float spinAngle = 0.0f;
    // Mouse look: the drag's motion not yet turned (window pixels times the canvas's size),
    // and the part of a wheel notch not yet applied to the speed.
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

    // The frame's stages on the frame workers, with the working lists they reuse.
    FrameSchedule schedule;
};

}  // namespace morvane

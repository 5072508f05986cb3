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
#include "obj_loader.h"
#include "pipeline.h"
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
    // So does a model that cannot be read or that gives nothing to draw.
    bool ModelFailedRun() const {
        return (importFailed || modelUnreadable) && (options.frames > 0 || !options.screenshotPath.empty());
    }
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

    // Sets the line the canvas shows about the model (empty: none) after a load; `warned`:
    // the load already said on stderr what it skipped.
    void DescribeModel(bool warned = false);
    // Why the model shows nothing, on the canvas and (unless `said` already) as one line on
    // stderr; a run of set frames then fails.
    void ModelUnreadable(const std::string& why, bool said = false);
    // A model with no faces: its points and lines, one canvas pixel wide.
    void DrawPointsAndLines();
    // The notice, and the note when no face has been seen since the load, at the foot of
    // the canvas.
    void DrawNotice();

    // The F3 overlay's text for the frame just built, and the overlay drawn over it.
    std::string OverlayText(float elapsed) const;
    void DrawOverlay(float elapsed);

    // O switches between walking and orbiting; then, walking, keys move and turn the
    // camera, a right-button drag turns and tilts it, the wheel sets its speed; orbiting,
    // a left-button drag turns it about the model's centre, a right-button drag pans, the
    // wheel moves it nearer or further. The first stage of every frame.
    void MoveCamera(float elapsed);
    void Walk(float elapsed);
    void OrbitWithPointer();
    // Walking's right-drag look, with the pointer locked while the button is held.
    void LookWithLockedPointer();
    // The pointer's move since the last frame while `button` is held, (0, 0) else.
    vok::Int2 Drag(int button, bool& held, vok::Int2& from);
    // Wheel notches since the last frame, whole ones only.
    int32_t WheelNotches();
    // The centre of the model's box, where the mesh is placed in the world.
    Vec3 ModelCentre() const;
    // B switches back faces, L the wireframe, Z the depth test.
    void ReadSwitches();
    // The edges of the frame's triangles over the faces.
    void DrawWireframe();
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
    // Mouse look: while walking, the locked pointer's motion not yet turned (window pixels
    // times the canvas's size); while orbiting, the drags' last positions; and the part of
    // a wheel notch not yet applied.
    bool lookLocked = false;
    vok::Int2 lookRemainder{0, 0};
    bool dragging = false;
    vok::Int2 dragFrom{0, 0};
    bool orbitDragging = false;
    vok::Int2 orbitDragFrom{0, 0};
    int32_t wheelRemainder = 0;
    // Orbiting (the start when a model is named) or walking; the orbit's centre.
    bool orbiting = false;
    Orbit orbit;
    // Back faces drawn too (B); triangle edges drawn over the faces (L).
    bool backFaces = false;
    bool wireframe = false;
    std::vector<CanvasLine> wireLines;
    Vec3 loadedCentre;
    // The first load, on its own thread once it has taken more than half a second: frames
    // leave the mesh alone until loadDone, and show the time so far instead.
    std::thread loader;
    std::atomic<bool> loadDone{true};
    bool loading = false;
    Vec3 loadedCameraPosition;
    std::chrono::steady_clock::time_point loadStart;
    // How far the load has come, as its reader reports it.
    LoadProgress loadProgress;
    // The model importer failed on the model (ImportResult::ImporterFailed).
    std::atomic<bool> importFailed{false};
    // The model could not be read, or gave nothing to draw.
    std::atomic<bool> modelUnreadable{false};
    // What the canvas says about the model, written by the load before the frames read it.
    std::string notice;
    // No frame since the load has drawn a face.
    bool emptyStart = true;
    // The last frame's matrices, and the canvas positions of the points and lines.
    FrameSetup lastFrame;
    std::vector<vok::Int2> canvasPoints;
    std::vector<CanvasLine> canvasLines;
    // F3 shows and hides the overlay.
    bool overlayShown = false;

    // The frame's stages on the frame workers, with the working lists they reuse.
    FrameSchedule schedule;
};

}  // namespace morvane

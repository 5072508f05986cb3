#include "morvane.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "framing.h"
#include "kestrum/errors.h"
#include "model_import.h"
#include "overlay.h"
#include "obj_loader.h"
#include "vector_math.h"

namespace morvane {

namespace {

const vok::Rgba kClearColour{0, 0, 0, 255};

// "1 line", "2 lines".
std::string Counted(std::size_t count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// A path's file name, without its folders.
std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

Morvane::Morvane(ViewerOptions chosen) : options(std::move(chosen)), orbiting(options.meshGiven) {
    applicationName = "3D Engine";
    schedule.SetDepthTest(options.depthBuffer);
}

Vec3 Morvane::ModelCentre() const {
    const Bounds box = MeshBounds(mesh);
    if (!box.valid) return Vec3{0.0f, 0.0f, 16.0f, 1.0f};
    return Vec3{box.low.x * 0.5f + box.high.x * 0.5f, box.low.y * 0.5f + box.high.y * 0.5f,
                box.low.z * 0.5f + box.high.z * 0.5f + 16.0f, 1.0f};
}

Vec3 Morvane::LoadModel() {
    const std::string& path = options.meshPath;
    mesh.Clear();
    emptyStart = true;
    loadProgress.fraction.store(-1.0f, std::memory_order_relaxed);
    notice.clear();
    modelUnreadable = false;
    if (!IsObjPath(path)) {
        ImportForeignModel();
        DescribeModel();
        return (options.meshGiven && options.fit) ? FrameMesh(mesh).cameraPosition : Vec3{};
    }
    ObjSkipped skipped;
    // The viewer still runs without its mesh, showing an empty scene.
    // A close request during the load ends it: the file may be one that never ends, or never
    // delivers (a pipe without a writer).
    const ObjRead read =
        LoadObjFile(mesh, path, ObjWorkers(), kParallelBytes, &skipped, [this] { return StopRequested(); }, &loadProgress);
    if (read == ObjRead::NotOpened) {
        std::cerr << "viewer: cannot open " << path << WhereLooked(path) << "; showing an empty scene\n";
        modelUnreadable = true;
        notice = "cannot open " + FileName(path);
    }
    // One line for all that was left out, however much.
    const bool warned = skipped.lines != 0 || skipped.faces != 0;
    if (warned)
        std::cerr << "viewer: " << path << ": skipped " << Counted(skipped.lines, "line")
                  << " it does not understand and " << Counted(skipped.faces, "face")
                  << " with a corner that names no vertex, or fewer than three corners\n";
    if (read != ObjRead::NotOpened && read != ObjRead::Stopped) DescribeModel(warned);
    if (options.meshGiven && options.fit) return FrameMesh(mesh).cameraPosition;
    return Vec3{0.0f, 0.0f, 0.0f, 1.0f};
}

void Morvane::ModelUnreadable(const std::string& why, bool said) {
    if (!said) std::cerr << "viewer: " << options.meshPath << ": " << why << "; showing an empty scene\n";
    modelUnreadable = true;
    notice = FileName(options.meshPath) + ": " + why;
}

void Morvane::DescribeModel(bool warned) {
    if (!notice.empty()) return;
    if (mesh.tris.empty() && mesh.points.empty() && mesh.lines.empty()) {
        // A model whose every line was skipped has had its one line on standard error.
        ModelUnreadable("it has no faces, lines or points to show", warned);
    } else if (mesh.tris.empty()) {
        notice = "no faces: " + Counted(mesh.points.size(), "point") + " and " + Counted(mesh.lines.size(), "line") +
                 " drawn one pixel wide";
    }
}

void Morvane::ImportForeignModel() {
    const std::string& path = options.meshPath;
    std::string reason;
    switch (ImportModel(mesh, path, reason, [this] { return StopRequested(); }, &loadProgress)) {
    case ImportResult::Read:
    case ImportResult::Stopped: break;
    case ImportResult::Unreadable: ModelUnreadable(reason); break;
    case ImportResult::ImporterFailed:
        importFailed = true;
        notice = FileName(path) + ": " + reason;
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
        loadedCentre = ModelCentre();
        loadDone.store(true, std::memory_order_release);
    });
    const auto patience = std::chrono::milliseconds(500);
    while (!loadDone.load(std::memory_order_acquire) &&
           (options.frames > 0 || std::chrono::steady_clock::now() - loadStart < patience))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (loadDone.load(std::memory_order_acquire)) {
        loader.join();
        camera.position = loadedCameraPosition;
        orbit.centre = loadedCentre;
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
        orbit.centre = loadedCentre;
        applicationName = "3D Engine";
    }
    ReadSwitches();
    MoveCamera(elapsed);
    BuildRasterList();
    DrawRasterList();
    if (wireframe) DrawWireframe();
    if (mesh.tris.empty()) DrawPointsAndLines();
    DrawNotice();
    // F5 reads the model again for the next frame; the camera stays where it is.
    if (KeyState(vok::KeyCode::F5).wentDown) {
        LoadModel();
        orbit.centre = ModelCentre();
    }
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
    if (KeyState(vok::KeyCode::O).wentDown) {
        orbiting = !orbiting;
        // A drag under way ends with the switch.
        dragging = orbitDragging = false;
    }
    if (orbiting) {
        OrbitWithPointer();
    } else {
        Walk(elapsed);
    }
}

vok::Int2 Morvane::Drag(int button, bool& held, vok::Int2& from) {
    const vok::Int2 pointer = PointerPosition();
    vok::Int2 moved{0, 0};
    if (MouseButtonState(button).isDown) {
        if (held) moved = {pointer.x - from.x, pointer.y - from.y};
        held = true;
        from = pointer;
    } else {
        held = false;
    }
    return moved;
}

int32_t Morvane::WheelNotches() {
    wheelRemainder += WheelDelta();
    const int32_t notches = wheelRemainder / 120;
    wheelRemainder -= notches * 120;
    return notches;
}

// The pointer is locked while the right button drags, so that it never stops at the
// window's edge; its motion, in window pixels, turns by whole canvas pixels, the rest kept
// for the next frame.
void Morvane::LookWithLockedPointer() {
    const bool looking = MouseButtonState(vok::MouseRight).isDown;
    if (looking != lookLocked) SetPointerLock(looking);
    vok::Int2 viewOrigin, viewExtent;
    ViewRectangle(viewOrigin, viewExtent);
    if (looking && lookLocked && viewExtent.x > 0 && viewExtent.y > 0) {
        const vok::Int2 moved = PointerDelta();
        lookRemainder = {lookRemainder.x + moved.x * CanvasWidth(), lookRemainder.y + moved.y * CanvasHeight()};
        const vok::Int2 turn{lookRemainder.x / viewExtent.x, lookRemainder.y / viewExtent.y};
        lookRemainder = {lookRemainder.x - turn.x * viewExtent.x, lookRemainder.y - turn.y * viewExtent.y};
        if (turn.x != 0 || turn.y != 0) camera.Look(turn.x, turn.y);
    } else {
        lookRemainder = {0, 0};
    }
    lookLocked = looking;
}

void Morvane::OrbitWithPointer() {
    // A look begun while walking ends with the switch to orbiting.
    if (lookLocked) {
        SetPointerLock(false);
        lookLocked = false;
    }
    const vok::Int2 turn = Drag(vok::MouseLeft, orbitDragging, orbitDragFrom);
    if (turn.x != 0 || turn.y != 0) orbit.Turn(camera, turn.x, turn.y);
    const vok::Int2 pan = Drag(vok::MouseRight, dragging, dragFrom);
    if (pan.x != 0 || pan.y != 0) orbit.Pan(camera, pan.x, pan.y, CanvasHeight());
    const int32_t notches = WheelNotches();
    if (notches != 0) orbit.Dolly(camera, notches);
}

void Morvane::Walk(float elapsed) {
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
    LookWithLockedPointer();
    const int32_t notches = WheelNotches();
    if (notches != 0) camera.ChangeSpeed(notches);
}

void Morvane::ReadSwitches() {
    if (KeyState(vok::KeyCode::B).wentDown) backFaces = !backFaces;
    if (KeyState(vok::KeyCode::L).wentDown) wireframe = !wireframe;
    if (KeyState(vok::KeyCode::Z).wentDown) schedule.SetDepthTest(!schedule.DepthTest());
}

void Morvane::DrawWireframe() {
    wireLines.clear();
    RasterEdges(RasterList().data(), RasterList().data() + RasterList().size(), wireLines);
    for (const CanvasLine& line : wireLines) DrawLine(line.from.x, line.from.y, line.to.x, line.to.y, vok::Rgba{255, 200, 0, 255});
}

void Morvane::BuildRasterList() {
    lastFrame = SetUpFrame(camera, spinAngle, projection, CanvasWidth(), CanvasHeight());
    lastFrame.backFaces = backFaces;
    camera.Drawn();
    schedule.BuildRasterList(mesh.tris, lastFrame, *this);
}

void Morvane::DrawPointsAndLines() {
    const vok::Rgba colour{255, 255, 255, 255};
    canvasPoints.clear();
    canvasLines.clear();
    ProjectPoints(mesh.points.data(), mesh.points.data() + mesh.points.size(), lastFrame, canvasPoints);
    ProjectLines(mesh.lines.data(), mesh.lines.data() + mesh.lines.size(), lastFrame, canvasLines);
    for (const CanvasLine& line : canvasLines) DrawLine(line.from.x, line.from.y, line.to.x, line.to.y, colour);
    for (const vok::Int2& point : canvasPoints) PlotPixel(point.x, point.y, colour);
}

void Morvane::DrawNotice() {
    std::string text = notice;
    // Until a frame after the load has drawn a face: a view left empty by a model whose
    // faces all turn away is not taken for a broken one.
    if (!RasterList().empty()) emptyStart = false;
    if (text.empty() && emptyStart && !mesh.tris.empty())
        text = backFaces ? "no face of the model is in view" : "no face of the model faces the camera (B draws back faces)";
    if (text.empty()) return;
    // Cut into lines that fit the canvas, at most four, above its foot.
    const std::size_t perLine = std::size_t(std::max(8, CanvasWidth() / 8 - 2));
    std::string wrapped;
    for (std::size_t at = 0; at < text.size() && at < perLine * 4; at += perLine)
        wrapped += text.substr(at, perLine) + "\n";
    const vok::Int2 size = TextSize(wrapped);
    const int32_t y = CanvasHeight() - size.y - 6;
    FillRectangle(2, y - 2, size.x + 4, size.y + 4, vok::Rgba{48, 0, 0, 255});
    DrawString(4, y, wrapped, vok::Rgba{255, 255, 255, 255});
}

void Morvane::DrawRasterList() {
    FillRectangle(0, 0, CanvasWidth(), CanvasHeight(), kClearColour);
    schedule.DrawRasterList(*this);
}

std::string Morvane::OverlayText(float elapsed) const {
    OverlayFacts facts;
    facts.framesPerSecond = FramesLastSecond();
    facts.frameSeconds = elapsed;
    facts.trianglesDrawn = RasterList().size();
    facts.trianglesTotal = mesh.tris.size();
    facts.camera = camera;
    facts.model = FileName(options.meshPath);
    facts.orbiting = orbiting;
    facts.backFaces = backFaces;
    facts.wireframe = wireframe;
    facts.depthTest = schedule.DepthTest();
    facts.notice = notice;
    return morvane::OverlayText(facts);
}

void Morvane::DrawOverlay(float elapsed) {
    const std::string text = OverlayText(elapsed);
    const vok::Int2 size = TextSize(text);
    FillRectangle(2, 2, size.x + 4, size.y + 4, vok::Rgba{0, 0, 48, 255});
    DrawString(4, 4, text, vok::Rgba{255, 255, 160, 255});
}

void Morvane::DrawLoading() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
    const float fraction = loadProgress.fraction.load(std::memory_order_relaxed);
    const std::string text = LoadingText(fraction, seconds);
    applicationName = std::string("3D Engine - ") + text;
    const std::string line = FileName(options.meshPath) + "\n" + text;
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    FillRectangle(0, 0, w, h, kClearColour);
    DrawString(w / 2 - 100, h / 2 - 30, line, vok::Rgba{255, 255, 255, 255});
    const int32_t barWidth = 200;
    FillRectangle(w / 2 - 100, h / 2, barWidth, 8, vok::Rgba{48, 48, 48, 255});
    if (fraction >= 0.0f) {
        FillRectangle(w / 2 - 100, h / 2, int32_t(std::min(fraction, 1.0f) * float(barWidth)), 8,
                      vok::Rgba{255, 255, 160, 255});
        return;
    }
    // A bar that sweeps once a second while the reader cannot tell how far it is.
    const int32_t at = int32_t(std::fmod(seconds, 1.0) * (barWidth - 40));
    FillRectangle(w / 2 - 100 + at, h / 2, 40, 8, vok::Rgba{255, 255, 160, 255});
}

}  // namespace morvane

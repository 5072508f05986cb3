#include "morvane.h"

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
    // from the next frame. The pointer is locked while it drags, so that it never stops at
    // the window's edge; its motion, in window pixels, turns by whole canvas pixels, the
    // rest kept for the next frame.
    const bool looking = MouseButtonState(vok::MouseRight).isDown;
    if (looking != dragging) SetPointerLock(looking);
    vok::Int2 viewOrigin, viewExtent;
    ViewRectangle(viewOrigin, viewExtent);
    if (looking && dragging && viewExtent.x > 0 && viewExtent.y > 0) {
        const vok::Int2 moved = PointerDelta();
        dragFrom = {dragFrom.x + moved.x * CanvasWidth(), dragFrom.y + moved.y * CanvasHeight()};
        const vok::Int2 turn{dragFrom.x / viewExtent.x, dragFrom.y / viewExtent.y};
        dragFrom = {dragFrom.x - turn.x * viewExtent.x, dragFrom.y - turn.y * viewExtent.y};
        camera.Look(turn.x, turn.y);
    } else {
        dragFrom = {0, 0};
    }
    dragging = looking;
    wheelRemainder += WheelDelta();
    const int32_t notches = wheelRemainder / 120;
    wheelRemainder -= notches * 120;
    if (notches != 0) camera.ChangeSpeed(notches);
}

void Morvane::BuildRasterList() {
    const FrameSetup frame = SetUpFrame(camera, spinAngle, projection, CanvasWidth(), CanvasHeight());
    camera.Drawn();
    schedule.BuildRasterList(mesh.tris, frame, *this);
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
    const std::size_t slash = options.meshPath.find_last_of("/\\");
    facts.model = slash == std::string::npos ? options.meshPath : options.meshPath.substr(slash + 1);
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

}  // namespace morvane

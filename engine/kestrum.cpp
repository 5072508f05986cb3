#include "kestrum/kestrum.h"

#include "kestrum/errors.h"
#include "sound_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace vok {

namespace {

// The frame clock in 100-nanosecond ticks. A monotonic clock, so that a wall-clock
// adjustment never gives a frame a negative or huge elapsed time.
int64_t ReadClockTicks() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// KESTRUM_FRAME_SECONDS: a finite number of seconds from 0 to 1 that every frame takes;
// -1 (the real time) when unset or anything else.
float HeldFrameSeconds(const char* text) {
    if (text == nullptr || *text == '\0') return -1.0f;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (*end != '\0' || !(value >= 0.0 && value <= 1.0)) return -1.0f;
    return float(value);
}

}  // namespace

Kestrum::Kestrum() : soundPlayer(std::make_unique<sound::Player>()) {
    // Called from the constructor, so this is always the engine's own SetUpServices.
    Kestrum::SetUpServices();
}

Kestrum::~Kestrum() = default;

bool Kestrum::OnCreate() { return false; }
bool Kestrum::OnFrame(float) { return false; }
bool Kestrum::OnDestroy() { return true; }
void Kestrum::OnTextEntered(std::string&) {}
bool Kestrum::OnConsoleInput(std::string&) { return false; }

Status Kestrum::Configure(int32_t canvasWidth, int32_t canvasHeight, int32_t pixelWidth, int32_t pixelHeight,
                          bool fullScreen, bool sync, bool wholePixels, bool resizable) {
    view.wholePixels = wholePixels;
    view.SetCanvas({canvasWidth, canvasHeight}, {pixelWidth, pixelHeight});
    view.fullScreen = fullScreen;
    view.syncToDisplay = sync;
    {
        std::lock_guard<std::mutex> lock(windowControl.lock);
        windowControl.settings.fullScreen = fullScreen;
        windowControl.settings.sync = sync;
        windowControl.settings.resizable = resizable;
        windowControl.settings.clientSize = view.clientSize;
        windowControl.fullScreenNow.store(fullScreen);
    }
    configured = false;
    if (canvasWidth <= 0 || canvasHeight <= 0 || pixelWidth <= 0 || pixelHeight <= 0) return Status::Failed;
    // The client area must fit the window system's 32-bit sizes.
    if (int64_t(canvasWidth) * pixelWidth > INT32_MAX || int64_t(canvasHeight) * pixelHeight > INT32_MAX)
        return Status::Failed;
    configured = true;
    return Status::Succeeded;
}

Status Kestrum::Run() {
    // Without a backend the reason has been reported when the engine was made.
    if (!platformInstance || !rendererInstance) return Status::Failed;
    if (!configured) {
        ReportError(ErrorCode::NotConfigured, "Run was called without a successful Configure; call Configure(canvas "
                                              "width, height, pixel width, height, ...) first and check its result");
        return Status::Failed;
    }
    Platform& platform = *platformInstance;
    if (platform.StartApplication() != Status::Succeeded) return Status::Failed;
    Int2 position{30, 30};
    Int2 size;
    {
        // The window opens with the settings asked for so far; only a fixed size is applied
        // once it is open, and the title at the first frame.
        std::lock_guard<std::mutex> lock(windowControl.lock);
        const state::Window::Settings& settings = windowControl.settings;
        view.fullScreen = settings.fullScreen;
        view.syncToDisplay = settings.sync;
        size = settings.clientSize;
        windowControl.pending.fullScreen = false;
        windowControl.pending.sync = false;
        windowControl.pending.clientSize = !settings.resizable;
        // The pointer is shown and free as a window opens.
        windowControl.pending.pointer = !settings.pointerShown || settings.pointerLocked;
        windowControl.pointerLockedNow.store(false);
        windowControl.fullScreenNow.store(settings.fullScreen);
    }
    if (platform.OpenWindow(position, size, view.fullScreen) != Status::Succeeded) return Status::Failed;
    ApplyWindowSize(size.x, size.y);
    engineThreadFailed.store(false);
    engineRunning.exchange(true);
    std::thread engineThread([this] { RunEngineThread(); });
    platform.EventLoop();
    engineThread.join();
    if (platform.EndApplication() != Status::Succeeded) return Status::Failed;
    return engineThreadFailed.load() ? Status::Failed : Status::Succeeded;
}

bool Kestrum::ProgramTitled() const {
    std::lock_guard<std::mutex> lock(windowControl.lock);
    return windowControl.titleSet;
}

void Kestrum::RequestStop() { engineRunning.exchange(false); }

bool Kestrum::StopRequested() const { return !engineRunning.load(); }

void Kestrum::AddExtension(Extension* extension) {
    if (extension != nullptr) extensionList.push_back(extension);
}

void Kestrum::RunEngineThread() {
    Platform& platform = *platformInstance;
    if (platform.StartThread() == Status::Failed) {
        // Still close the window: the event loop on the main thread waits for it.
        engineThreadFailed.store(true);
        platform.EndThread();
        return;
    }
    const bool prepared = PrepareEngineThread();
    for (Extension* extension : extensionList) extension->BeforeCreate();
    const bool created = OnCreate();
    if (!created) engineRunning.exchange(false);
    for (Extension* extension : extensionList) extension->AfterCreate();
    // A run that OnCreate ends before its first frame is a failed start.
    if (prepared && !created) {
        ReportError(ErrorCode::CreateEndedRun, "OnCreate returned false, so the run ended before its first frame; "
                                               "override OnCreate and return true to run frames");
        engineThreadFailed.store(true);
    }

    // Without graphics there is no base layer to draw into: end the run without frames.
    if (!prepared) {
        engineThreadFailed.store(true);
        engineRunning.exchange(false);
    }
    while (prepared && engineRunning.load()) {
        while (engineRunning.load()) StepFrame();
        if (!OnDestroy()) engineRunning.exchange(true);
    }
    platform.EndThread();
}

bool Kestrum::PrepareEngineThread() {
    {
        std::lock_guard<std::mutex> lock(input.lock);
        view.Latch();
    }
    Int2 rendererOrigin = RendererViewOrigin();
    if (platformInstance->OpenGraphics(view.fullScreen, view.syncToDisplay, rendererOrigin, view.frameViewExtent) ==
        Status::Failed)
        return false;
    BuildFontSheet();
    AddLayer(view.canvasSize.x, view.canvasSize.y);
    layers.RefreshBase();
    layers.active = 0;
    drawState.target = layers.stack[0].image.surface.get();
    clock.Start(ReadClockTicks());
    clock.heldFrameSeconds = HeldFrameSeconds(std::getenv("KESTRUM_FRAME_SECONDS"));
    return true;
}

void Kestrum::WaitForFrameStart() {
    for (int64_t now = ReadClockTicks();; now = ReadClockTicks()) {
        const int64_t start = clock.FrameStart(now);
        if (start <= now || !engineRunning.load()) {
            clock.FrameStarted(now);
            return;
        }
        // Sleeps, so that a paced frame costs no processor time while it waits; the loop
        // covers a wake-up a little early. At most 100 ms at a time, so that a stop is seen.
        const int64_t wait = std::min<int64_t>(start - now, 1000000);
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait * 100));
    }
}

void Kestrum::StepFrame() {
    WaitForFrameStart();
    float elapsed = clock.Tick(ReadClockTicks());
    if (clock.heldFrameSeconds >= 0.0f) elapsed = clock.heldFrameSeconds;
    float t = console.freezesTime ? 0.0f : elapsed;
    // With a fixed step, OnFrame runs once for each whole step of real time.
    const float step = clock.fixedStep.load();
    int runs = 1;
    if (step > 0.0f && !console.freezesTime) {
        runs = clock.TakeSteps(elapsed, step);
        t = step;
    }

    ApplyWindowRequests();
    platformInstance->PollSystemEvents();
    DeriveInputStates();
    if (entry.on) TextEntryStep();

    for (int run = 0; run < runs; ++run) {
        // A key went down once: the frame's later steps see it held. A step that ended the
        // run ends the frame's steps.
        if (run > 0) {
            if (!engineRunning.load()) break;
            input.ClearTransitions();
        }
        bool skipFrame = false;
        for (Extension* extension : extensionList) skipFrame = extension->BeforeFrame(t) || skipFrame;
        if (!skipFrame && !OnFrame(t)) engineRunning.exchange(false);
        for (Extension* extension : extensionList) extension->AfterFrame(t);
    }

    if (console.shown) {
        if (!layers.stack.empty()) {
            drawState.target = layers.stack[0].image.surface.get();
            layers.stack[0].uploadPending = true;
            layers.active = 0;
        }
        ConsoleStep();
    }

    Renderer& renderer = *rendererInstance;
    renderer.SetViewport(RendererViewOrigin(), view.frameViewExtent);
    renderer.ClearTarget(Rgba(0xFF000000u), true);
    layers.RefreshBase();
    layers.blendMode = BlendMode::Alpha;
    renderer.BeginLayers();
    PresentLayers();
    TakeWindowScreenshot();
    renderer.Present();

    if (clock.CountFrame(step > 0.0f && !console.freezesTime ? elapsed : t) && !ProgramTitled()) {
        platformInstance->SetTitle("Jorvel's kestrum - " + applicationName +
                                   " - FPS: " + std::to_string(clock.framesLastSecond));
    }
}

namespace state {

float Clock::Tick(int64_t now) {
    frameSeconds = float(now - previousTick) / 10000000.0f;
    previousTick = now;
    return frameSeconds;
}

int64_t Clock::FrameStart(int64_t now) const {
    int64_t start = now;
    if (frameRateLimit.load() > 0.0f && nextFrameDue != 0) start = std::max(start, nextFrameDue);
    const float step = fixedStep.load();
    if (step > 0.0f) {
        const double missing = double(step) - stepSeconds;
        // Rounded up to whole ticks: a frame started then completes the step.
        if (missing > 0.0) start = std::max(start, previousTick + int64_t(std::ceil(missing * 1.0e7)));
    }
    return start;
}

void Clock::FrameStarted(int64_t now) {
    const float hz = frameRateLimit.load();
    if (!(hz > 0.0f) || !std::isfinite(hz)) {
        nextFrameDue = 0;
        return;
    }
    const int64_t period = std::max<int64_t>(1, int64_t(1.0e7 / double(hz)));
    // Frames keep to a grid of whole periods, so that one woken late is followed by one
    // sooner; a frame that fell more than two periods behind starts a new grid.
    if (nextFrameDue == 0 || now - nextFrameDue > 2 * period) nextFrameDue = now;
    nextFrameDue += period;
}

int Clock::TakeSteps(float seconds, float step) {
    stepSeconds += double(seconds);
    int steps = int(std::min(stepSeconds / double(step), double(kMostStepsPerFrame)));
    if (steps == kMostStepsPerFrame) {
        stepSeconds = 0.0;
    } else {
        stepSeconds -= double(steps) * double(step);
    }
    return steps;
}

bool Clock::CountFrame(float seconds) {
    fpsAccumulator += seconds;
    framesCounted += 1;
    if (fpsAccumulator < 1.0f) return false;
    framesLastSecond = uint32_t(framesCounted);
    fpsAccumulator -= 1.0f;
    framesCounted = 0;
    return true;
}

}  // namespace state

}  // namespace vok

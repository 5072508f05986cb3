/*
 * Records drawing on the engine thread and has it replayed through WebGL on the page's main
 * thread. The drawing methods append commands, points and pixel bytes to one of two frames; Submit
 * passes that frame to the page and switches recording to the other. `pageBusy` allows one replay
 * at a time: the engine thread sets it, and the page clears it and wakes the waiter. The presenter
 * is opened, used and deleted on the main thread only. Calls made while the device is closed, or
 * from another thread, record nothing.
 */
#include "renderer_webgl.h"

#include <emscripten/threading.h>

#include <GLES2/gl2.h>

#include "gl_draw_rules.h"

#include <cstring>
#include <utility>

#include "kestrum/errors.h"
#include "kestrum/layer.h"
#include "kestrum/surface.h"
#include "webgl_presenter.h"
#include "window_readback.h"

namespace vok {

namespace {

// What one hand-over asks of the page's main thread.
struct ReplayRequest {
    WebGlPresenter* presenter;
    // Points into the renderer's own pair of frames, which must not change until `busy` returns to
    // 0.
    const WebGlFrame* frame;
    // The renderer's `pageBusy`, not owned by the request.
    std::atomic<uint32_t>* busy;
    bool waitForDisplay;
};

// Called on the engine thread, once the result has come back from the page.
void ReportOpenFailure(WebGlPresenter::OpenResult result) {
    switch (result) {
    case WebGlPresenter::OpenResult::NoCanvas:
        ReportError(ErrorCode::GlNoWindow, std::string("the page has no canvas \"") + kWebCanvasSelector +
                                               "\" to draw into; load the program from a page that has one");
        break;
    case WebGlPresenter::OpenResult::NoWebGl:
        ReportError(ErrorCode::GlMissing, "this browser offers no WebGL; switch on hardware acceleration or WebGL "
                                          "in the browser's settings, or use another browser");
        break;
    case WebGlPresenter::OpenResult::ShaderFailed:
        ReportError(ErrorCode::GlContextNotCreated,
                    "the browser's WebGL rejected the renderer's shaders; update the browser or its graphics driver");
        break;
    case WebGlPresenter::OpenResult::Opened: break;
    }
}

// Runs on the page's main thread.
int OpenOnPage(WebGlPresenter* presenter) { return int(presenter->Open(kWebCanvasSelector)); }

// Takes ownership of the presenter. It also runs after a failed Open, so Close has to cope with a
// presenter that was only partly set up.
void CloseOnPage(WebGlPresenter* presenter) {
    presenter->Close();
    delete presenter;
}

void FinishReplay(ReplayRequest* request) {
    request->presenter->Replay(*request->frame);
    // Only after the replay, since from this store on the engine thread may clear and refill the
    // frame. The request is a separate allocation and can still be deleted below.
    request->busy->store(0);
    emscripten_futex_wake(request->busy, 1);
    delete request;
}

int ReplayInAnimationFrame(double, void* request) {
    FinishReplay(static_cast<ReplayRequest*>(request));
    return 0;
}

void ReplayOnPage(ReplayRequest* request) {
    if (request->waitForDisplay) {
        // `busy` stays 1 until the animation frame comes, so the engine's next Submit waits for
        // it. That paces the engine to the display.
        emscripten_request_animation_frame(&ReplayInAnimationFrame, request);
    } else {
        FinishReplay(request);
    }
}

}  // namespace

Renderer_WebGL::Renderer_WebGL() = default;

Renderer_WebGL::~Renderer_WebGL() {
    // Closing belongs to the engine thread; a renderer dropped with an open device leaves
    // the page's context to the page.
}

void Renderer_WebGL::Initialise() {}

// OpenDevice writes `deviceThread` before it sets `deviceOpen`, so a thread that sees the flag set
// also sees the right id.
bool Renderer_WebGL::Recording() const { return deviceOpen.load() && std::this_thread::get_id() == deviceThread; }

// The reference holds only until the next Record on the same frame, because growing the vector may
// move the commands. Finish filling in one command before recording another.
WebGlCommand& Renderer_WebGL::Record(WebGlOp op) {
    std::vector<WebGlCommand>& commands = frames[recording].commands;
    commands.emplace_back();
    commands.back().op = op;
    return commands.back();
}

Status Renderer_WebGL::OpenDevice(std::vector<NativeWindow> windows, bool, bool sync) {
    const std::vector<NativeWindow> consumed = std::move(windows);
    // The main browser thread is refused because WaitForPage would block the very thread that has
    // to do the replay.
    if (deviceOpen.load() || emscripten_is_main_browser_thread()) return Status::Failed;
    auto* created = new WebGlPresenter;
    // The call waits for the page to finish, so the result is known here and `created` is not in
    // use when it returns.
    const auto result = WebGlPresenter::OpenResult(
        emscripten_sync_run_in_main_runtime_thread(EM_FUNC_SIG_II, &OpenOnPage, created));
    if (result != WebGlPresenter::OpenResult::Opened) {
        emscripten_sync_run_in_main_runtime_thread(EM_FUNC_SIG_VI, &CloseOnPage, created);
        ReportOpenFailure(result);
        return Status::Failed;
    }
    presenter = created;
    syncToDisplay = sync;
    // No mode has this value, so the first SetBlendMode always gets past the comparison.
    blendMode = -1;
    frames[0].Clear();
    frames[1].Clear();
    recording = 0;
    deviceThread = std::this_thread::get_id();
    // Set last: from here on Recording() is true on this thread, and everything it relies on must
    // be in place.
    deviceOpen.store(true);
    return Status::Succeeded;
}

// Takes effect with the next Submit, which copies the value into its request.
void Renderer_WebGL::SetSyncToDisplay(bool sync) { syncToDisplay = sync; }

Status Renderer_WebGL::CloseDevice() {
    if (!Recording()) return Status::Succeeded;
    // A replay still under way uses the presenter, which is deleted below. Commands recorded since
    // the last Submit are dropped.
    WaitForPage();
    deviceOpen.store(false);
    emscripten_sync_run_in_main_runtime_thread(EM_FUNC_SIG_VI, &CloseOnPage, presenter);
    presenter = nullptr;
    return Status::Succeeded;
}

// The futex wait sleeps only while the value is still 1, so a page that finishes between the check
// and the wait is not missed. After at most 1000 ms the loop checks again.
void Renderer_WebGL::WaitForPage() {
    while (pageBusy.load() != 0) emscripten_futex_wait(&pageBusy, 1, 1000.0);
}

void Renderer_WebGL::Submit() {
    WaitForPage();
    // Set before the hand-over: a quick replay could otherwise store its 0 first, and this 1 would
    // then block the next wait for good.
    pageBusy.store(1);
    // The page deletes the request after the replay.
    auto* request = new ReplayRequest{presenter, &frames[recording], &pageBusy, syncToDisplay};
    emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, &ReplayOnPage, request);
    // Swaps 0 and 1. If frame 0 was handed over, recording goes on in frame 1; the next Submit
    // waits until frame 0 is done, hands over frame 1 and comes back to frame 0.
    recording ^= 1;
    // The page replayed this one before the frame just handed over was recorded.
    frames[recording].Clear();
}

void Renderer_WebGL::Present() {
    if (Recording()) Submit();
}

void Renderer_WebGL::BeginLayers() {
    if (!Recording()) return;
    Record(WebGlOp::BeginLayers);
    // No Blend command is recorded, so the replay of BeginLayers itself has to select alpha
    // blending for this field to be true.
    blendMode = int32_t(BlendMode::Alpha);
}

void Renderer_WebGL::SetBlendMode(const BlendMode& mode) {
    const int32_t value = int32_t(mode);
    if (value == blendMode || !Recording()) return;
    // Here `mode` carries a BlendMode number, while in a Draw command it is a GL primitive.
    if (BlendFactorsFor(value) != nullptr) Record(WebGlOp::Blend).mode = uint32_t(value);
    blendMode = value;
}

// A layer is drawn with plain alpha blending whatever the last decal selected.
void Renderer_WebGL::DrawLayer(const Float2& offset, const Float2& scale, Rgba tint) {
    if (!Recording()) return;
    // Has to come before the Draw command below, both for the replay order and because it may
    // record a command and so invalidate a reference to an earlier one.
    SetBlendMode(BlendMode::Alpha);
    const float left = offset.x;
    const float top = offset.y;
    const float right = offset.x + scale.x;
    const float bottom = offset.y + scale.y;
    std::vector<WebGlPoint>& points = frames[recording].points;
    WebGlCommand& draw = Record(WebGlOp::Draw);
    // OpenGL ES 2 has no quads; a fan over four corners given in order round the rectangle covers
    // the same area.
    draw.mode = GL_TRIANGLE_FAN;
    // Taken before the points are added. With 12 points in the frame, `first` is 12 and the layer
    // uses points 12 to 15.
    draw.first = uint32_t(points.size());
    draw.count = 4;
    points.push_back({-1.0f, -1.0f, left, bottom, 1.0f, tint});
    points.push_back({-1.0f, 1.0f, left, top, 1.0f, tint});
    points.push_back({1.0f, 1.0f, right, top, 1.0f, tint});
    points.push_back({1.0f, -1.0f, right, bottom, 1.0f, tint});
}

void Renderer_WebGL::RenderDecal(const DecalDraw& draw) {
    if (!Recording()) return;
    SetBlendMode(draw.blendMode);
    UseTexture(draw.decal != nullptr ? draw.decal->textureId : 0);
    // The texture and blend commands are recorded even for a skipped decal, so the state that
    // later draws inherit is the same as in the OpenGL 1.0 renderer.
    if (blendMode == int32_t(BlendMode::Skip)) return;
    GLenum primitive = GL_TRIANGLES;
    if (!PrimitiveFor(blendMode, draw.polygonKind, primitive)) return;
    std::vector<WebGlPoint>& points = frames[recording].points;
    WebGlCommand& command = Record(WebGlOp::Draw);
    command.mode = primitive;
    command.first = uint32_t(points.size());
    command.count = draw.pointCount;
    // Only `points` grows in this loop, so the reference to the command stays valid. The decal's
    // arrays must each hold `pointCount` entries.
    for (uint32_t i = 0; i < draw.pointCount; ++i) {
        points.push_back({draw.positions[i].x, draw.positions[i].y, draw.texCoords[i].x, draw.texCoords[i].y,
                          draw.wValues[i], draw.tints[i]});
    }
}

uint32_t Renderer_WebGL::MakeTexture(uint32_t, uint32_t, bool filtered, bool clamped) {
    if (!Recording()) return 0;
    // The id is chosen here rather than by WebGL, so it can be returned at once without waiting
    // for the page. After 0xFFFFFFFE the count goes back to 1.
    const uint32_t id = nextTexture++;
    // 0 means "no texture" to UseTexture, and 0xFFFFFFFF to a Decal.
    if (nextTexture == 0xFFFFFFFFu) nextTexture = 1;
    WebGlCommand& command = Record(WebGlOp::MakeTexture);
    command.texture = id;
    command.flag = filtered;
    command.clamped = clamped;
    return id;
}

void Renderer_WebGL::SetTextureFilter(uint32_t textureId, bool filtered) {
    if (!Recording()) return;
    WebGlCommand& command = Record(WebGlOp::Filter);
    command.texture = textureId;
    command.flag = filtered;
}

// Copies the pixels into the frame, so the surface may change or go away before the replay. The id
// is not recorded: the upload applies to the texture selected at that point of the replay.
void Renderer_WebGL::Upload(uint32_t, Surface* surface) {
    if (!Recording() || surface == nullptr) return;
    std::vector<uint8_t>& pixels = frames[recording].pixels;
    const std::size_t bytes = surface->pixels.size() * sizeof(Rgba);
    WebGlCommand& command = Record(WebGlOp::Upload);
    command.width = surface->width;
    command.height = surface->height;
    // A byte offset, not a pointer, since `pixels` may move as it grows. In this command `first`
    // and `count` are bytes, not points.
    command.first = uint32_t(pixels.size());
    command.count = uint32_t(bytes);
    pixels.resize(pixels.size() + bytes);
    if (bytes > 0) std::memcpy(pixels.data() + command.first, surface->pixels.data(), bytes);
}

void Renderer_WebGL::ReadBack(uint32_t, Surface* surface) {
    if (!Recording() || surface == nullptr) return;
    WebGlCommand& command = Record(WebGlOp::ReadBack);
    command.width = surface->width;
    command.height = surface->height;
    // The page writes straight into the surface, so its pixels must already have their full size
    // and stay in place until the wait below ends.
    command.destination = surface->pixels.data();
    // The frame so far is drawn now; the commands that follow go on on the same frame.
    Submit();
    WaitForPage();
}

uint32_t Renderer_WebGL::FreeTexture(uint32_t textureId) {
    // Recorded in order with the rest, so draws earlier in the frame still have the texture.
    if (Recording()) Record(WebGlOp::FreeTexture).texture = textureId;
    return textureId;
}

void Renderer_WebGL::UseTexture(uint32_t textureId) {
    if (Recording()) Record(WebGlOp::UseTexture).texture = textureId;
}

void Renderer_WebGL::SetViewport(const Int2& origin, const Int2& extent) {
    if (!Recording()) return;
    WebGlCommand& command = Record(WebGlOp::Viewport);
    command.x = origin.x;
    command.y = origin.y;
    command.width = extent.x;
    command.height = extent.y;
}

Status Renderer_WebGL::ReadWindow(Surface& picture) {
    if (!Recording() || picture.width <= 0 || picture.height <= 0) return Status::Failed;
    // Sized first because ReadBack passes on the address of these pixels and does not resize them.
    picture.pixels.assign(std::size_t(picture.width) * std::size_t(picture.height), Rgba());
    ReadBack(0, &picture);
    FinishWindowPicture(picture);
    return Status::Succeeded;
}

void Renderer_WebGL::ClearTarget(Rgba colour, bool clearDepth) {
    if (!Recording()) return;
    WebGlCommand& command = Record(WebGlOp::Clear);
    command.colour = colour;
    // `flag` means the depth buffer here, but filtering in MakeTexture and Filter commands.
    command.flag = clearDepth;
}

}  // namespace vok

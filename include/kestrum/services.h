#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrum/layer.h"
#include "kestrum/surface.h"
#include "kestrum/types.h"

/// @file
/// The services a backend is made of: the platform (window and events), the renderer and the image loader.

namespace vok {

class Kestrum;
struct AssetArchive;

/// A window as the renderer sees it. On X11 `display` is the Display* and `window` the
/// Window id; on Wayland the wl_display* and the wl_egl_window*; on Windows `display` is
/// unused and `window` is the HWND.
struct NativeWindow {
    void* display = nullptr;    ///< The display connection, as above.
    std::uintptr_t window = 0;  ///< The window, as above.
};

/// A window system: the window, its event loop and the engine thread's life. The engine
/// calls these in this order; a backend implements them and feeds the engine its events
/// (Kestrum::FeedKey and the other feed operations) from the event loop.
class Platform {
public:
    virtual ~Platform() = default;
    /// Connects to the window system, before any window (main thread).
    virtual Status StartApplication() = 0;
    /// Disconnects, after the engine thread and the window are gone (main thread).
    virtual Status EndApplication() = 0;
    /// Prepares the engine thread, as it starts (engine thread).
    virtual Status StartThread() = 0;
    /// Closes the renderer's device before the window goes away (engine thread).
    virtual Status EndThread() = 0;
    /// Opens the renderer's device on the window and sets the first viewport (engine thread).
    virtual Status OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) = 0;
    /// Creates the window at `position` with a client area of `clientSize` window pixels,
    /// or covering the screen; both are updated to what the window got (main thread).
    virtual Status OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) = 0;
    /// Sets the window's title, UTF-8 (any thread).
    virtual Status SetTitle(const std::string& text) = 0;
    /// Asks the window system to show the window covering its screen, or as a window again
    /// (engine thread). The outcome reaches the engine through Kestrum::FeedFullScreen, and
    /// the new client size through Kestrum::ApplyWindowSize.
    virtual Status SetFullScreen(bool fullScreen) = 0;
    /// Asks for a client area of `clientSize` window pixels (engine thread); `resizable`
    /// false keeps the user from changing it. The size the window gets reaches the engine
    /// through Kestrum::ApplyWindowSize.
    virtual Status SetClientSize(const Int2& clientSize, bool resizable) = 0;
    /// Whether the frames from now on wait for the display (engine thread, after
    /// OpenGraphics).
    virtual Status SetSyncToDisplay(bool syncToDisplay) = 0;
    /// Shows or hides the pointer over the window, and locks it or lets it go (engine
    /// thread). A locked pointer is hidden and held in the window; its motion reaches the
    /// engine through Kestrum::FeedPointerDelta, not as positions, and the window system's
    /// answer through Kestrum::FeedPointerLock.
    virtual Status SetPointerMode(bool shown, bool locked) = 0;
    /// Runs until the engine thread has ended, feeding the engine its events (main thread).
    virtual Status EventLoop() = 0;
    /// Work the engine thread does for the window system once a frame (engine thread).
    virtual Status PollSystemEvents() = 0;
};

/// Draws the frame: the layers' textures and their decals into the window's view. Every
/// call but Initialise runs on the engine thread, between OpenDevice and CloseDevice.
class Renderer {
public:
    virtual ~Renderer() = default;
    /// Sets up what needs no window yet.
    virtual void Initialise() = 0;
    /// Creates the graphics context on the first of `windows`; `syncToDisplay`: Present
    /// waits for the display's next frame.
    virtual Status OpenDevice(std::vector<NativeWindow> windows, bool fullScreen, bool syncToDisplay) = 0;
    /// Whether Present waits for the display's next frame from now on.
    virtual void SetSyncToDisplay(bool syncToDisplay) = 0;
    /// Destroys the context.
    virtual Status CloseDevice() = 0;
    /// Shows the frame drawn since the last one.
    virtual void Present() = 0;
    /// Starts the frame's layers, with plain alpha blending.
    virtual void BeginLayers() = 0;
    /// The blending of what is drawn next.
    virtual void SetBlendMode(const BlendMode& mode) = 0;
    /// Draws the current texture over the whole view: the part from `offset` spanning
    /// `scale` (texture units: 1 is the whole texture), every pixel multiplied by `tint`.
    virtual void DrawLayer(const Float2& offset, const Float2& scale, Rgba tint) = 0;
    /// Draws one queued decal polygon with its own blend mode.
    virtual void RenderDecal(const DecalDraw& draw) = 0;
    /// A new texture of width x height pixels; `filtered`: linear sampling, else nearest;
    /// `clamped`: coordinates clamped to the edge, else repeated. Returns its id.
    virtual uint32_t MakeTexture(uint32_t width, uint32_t height, bool filtered, bool clamped) = 0;
    /// Samples the texture linearly (`filtered`) or nearest from now on.
    virtual void SetTextureFilter(uint32_t textureId, bool filtered) = 0;
    /// Replaces the texture's pixels with the surface's (the texture must be current).
    virtual void Upload(uint32_t textureId, Surface* surface) = 0;
    /// Copies the texture's pixels into the surface.
    virtual void ReadBack(uint32_t textureId, Surface* surface) = 0;
    /// Frees the texture; returns its id.
    virtual uint32_t FreeTexture(uint32_t textureId) = 0;
    /// Makes the texture current for the draws and uploads that follow.
    virtual void UseTexture(uint32_t textureId) = 0;
    /// `origin` is the view's lower-left corner, counted from the window's lower left, as
    /// OpenGL counts it; `extent` its width and height, in window pixels.
    virtual void SetViewport(const Int2& origin, const Int2& extent) = 0;
    /// Fills the window with `colour` (and clears the depth buffer when asked).
    virtual void ClearTarget(Rgba colour, bool clearDepth) = 0;
    /// Copies the frame drawn so far into `picture`, whose width and height the caller sets
    /// to the window's client area: letterbox, layers and decals as the window shows them,
    /// top row first, opaque. Called after the frame's layers and before Present.
    virtual Status ReadWindow(Surface& picture) = 0;
};

/// Decodes PNG and JPEG images into surfaces, under the engine's limits on their size.
class ImageLoader {
public:
    virtual ~ImageLoader() = default;
    /// Decodes the file at `path`, or the entry of that name in `archive` when one is given.
    /// NotFound when there is no such file or entry; Failed, leaving `surface` empty, for a
    /// damaged, unsupported or too large image.
    virtual Status ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) = 0;
    /// Decodes an image held in memory.
    virtual Status ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) = 0;
};

/// The device sequence every platform runs on the engine thread: OpenGraphics opens the
/// renderer's device on the platform's windows and sets the first viewport (its origin as
/// Renderer::SetViewport takes it); EndThread closes the device before the window goes away.
Status OpenRendererDevice(std::vector<NativeWindow> windows, bool fullScreen, bool syncToDisplay,
                          const Int2& viewOrigin, const Int2& viewExtent);
/// Closes the renderer's device; decals made afterwards wait for the next device.
void CloseRendererDevice();
/// Tells the renderer whether Present waits for the display (engine thread): the display
/// sync of the platforms whose renderer paces the frames.
void SetRendererSync(bool syncToDisplay);

/// @name Process-wide state
/// In construction order; destroyed in reverse at exit.
///@{
extern std::unique_ptr<Renderer> rendererInstance;        ///< The renderer of the engine being run.
extern std::unique_ptr<Platform> platformInstance;        ///< Its platform.
extern std::unique_ptr<ImageLoader> imageLoaderInstance;  ///< The image loader of this build.
extern Kestrum* engineForPlatform;                        ///< The engine the platform feeds.
extern std::atomic<bool> engineRunning;                   ///< True while the frame loop runs.
///@}

}  // namespace vok

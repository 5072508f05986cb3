#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kestrum/layer.h"
#include "kestrum/services.h"

/// @file
/// The headless backend's services, which tests and tools extend.

namespace vok {

/// A platform without a window. OpenWindow keeps the requested client size, the event loop
/// waits for the engine thread to finish, frames run back to back, and titles are kept.
class Platform_Headless : public Platform {
public:
    Status StartApplication() override;
    Status EndApplication() override;
    Status StartThread() override;
    Status EndThread() override;
    Status OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) override;
    Status OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) override;
    Status SetTitle(const std::string& text) override;
    /// There is no screen to cover: reports the state asked for, and keeps the size.
    Status SetFullScreen(bool fullScreen) override;
    /// Reports the size asked for as the window's new size.
    Status SetClientSize(const Int2& clientSize, bool resizable) override;
    /// Passes the choice on to the renderer.
    Status SetSyncToDisplay(bool syncToDisplay) override;
    /// Keeps the mode, and reports a lock as granted.
    Status SetPointerMode(bool shown, bool locked) override;
    Status EventLoop() override;
    Status PollSystemEvents() override;

    /// The latest title; safe from any thread.
    std::string Title() const;

    /// The window as the program last set it up.
    struct WindowState {
        bool fullScreen = false;   ///< Covering the screen.
        Int2 clientSize{0, 0};     ///< The client area, in window pixels.
        bool resizable = true;     ///< Whether the user may resize it.
        bool syncToDisplay = false;  ///< Whether frames wait for the display.
        bool pointerShown = true;    ///< Whether the pointer shows over the window.
        bool pointerLocked = false;  ///< Whether the pointer is locked.
    };
    /// The window's state; safe from any thread.
    WindowState Window() const;

protected:
    mutable std::mutex lock;  ///< Guards the title and the end of the engine thread.

private:
    std::condition_variable threadEnded;
    bool ended = false;
    std::string title;
    WindowState window;
};

/// A renderer without a screen that keeps on the CPU what it was given to show: the image
/// last uploaded to each live texture, the frame's draws, and the number of frames
/// presented. ReadWindow composes the frame as the OpenGL renderer draws it on Mesa, pixel
/// for pixel; nothing is composed unless a picture is asked for. Any program can be pictured
/// with it: KESTRUM_HEADLESS_FRAMES=N ends the run after N frames, and
/// KESTRUM_HEADLESS_SCREENSHOT=FILE.png saves the window picture of the last of them.
class Renderer_Headless : public Renderer {
public:
    /// Reads the two variables above; without them frames run until the program ends them.
    Renderer_Headless();
    void Initialise() override;
    Status OpenDevice(std::vector<NativeWindow> windows, bool fullScreen, bool syncToDisplay) override;
    void SetSyncToDisplay(bool syncToDisplay) override;
    Status CloseDevice() override;
    void Present() override;
    void BeginLayers() override;
    void SetBlendMode(const BlendMode& mode) override;
    void DrawLayer(const Float2& offset, const Float2& scale, Rgba tint) override;
    void RenderDecal(const DecalDraw& draw) override;
    uint32_t MakeTexture(uint32_t width, uint32_t height, bool filtered, bool clamped) override;
    void SetTextureFilter(uint32_t textureId, bool filtered) override;
    void Upload(uint32_t textureId, Surface* surface) override;
    void ReadBack(uint32_t textureId, Surface* surface) override;
    uint32_t FreeTexture(uint32_t textureId) override;
    void UseTexture(uint32_t textureId) override;
    void SetViewport(const Int2& origin, const Int2& extent) override;
    void ClearTarget(Rgba colour, bool clearDepth) override;
    Status ReadWindow(Surface& picture) override;

    /// True between OpenDevice and CloseDevice.
    bool IsDeviceOpen() const { return deviceOpen; }
    /// Whether Present would wait for the display, as last set.
    bool SyncsToDisplay() const { return syncToDisplay; }
    /// The number of Present calls.
    uint64_t FramesPresented() const { return framesPresented; }
    /// The number of textures made and not freed.
    std::size_t LiveTextureCount() const { return textures.size(); }
    /// The image last uploaded to a live texture; null for an unknown or freed one.
    const Surface* TextureImage(uint32_t textureId) const;

private:
    struct Texture {
        Surface image;
        bool filtered = false;
        bool clamped = true;
    };
    /// One draw of the frame: a layer's quad or a decal, with the texture and viewport of its time.
    struct FrameDraw {
        DecalDraw draw;
        uint32_t textureId = 0;
        Int2 viewOrigin{0, 0};
        Int2 viewExtent{0, 0};
    };
    FrameDraw& RecordDraw(uint32_t textureId);

    std::map<uint32_t, Texture> textures;
    /// The frame so far; entries past frameDrawCount are kept for their storage.
    std::vector<FrameDraw> frameDraws;
    std::size_t frameDrawCount = 0;
    Rgba clearColour{0xFF000000u};
    Int2 viewOrigin{0, 0};
    Int2 viewExtent{0, 0};
    uint32_t currentTexture = 0;
    uint32_t nextTexture = 1;
    bool deviceOpen = false;
    bool syncToDisplay = false;
    uint64_t framesPresented = 0;
    /// From the environment; 0: no limit.
    uint64_t frameLimit = 0;
    std::string screenshotPath;
};

}  // namespace vok

#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "kestrum/services.h"
#include "xkb_keyboard.h"

struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_egl_window;
struct wl_event_queue;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct zwp_locked_pointer_v1;
struct zwp_pointer_constraints_v1;
struct zwp_relative_pointer_manager_v1;
struct zwp_relative_pointer_v1;

namespace vok {

// The engine's window on a Wayland compositor: an xdg-shell toplevel, with the
// compositor's decorations where it offers xdg-decoration. The connection's events are
// read and dispatched on the main thread (EventLoop). The engine thread makes the EGL
// window for the renderer, applies the sizes the compositor configured (PollSystemEvents,
// before each frame), sets the title and, at the end, wakes the main thread to destroy the
// window. Requests may come from either thread: libwayland serialises them.
//
// Display sync is the compositor's frame callbacks, waited for before each frame on a
// queue of the engine thread's own, for at most 100 ms: EGL's own wait (swap interval 1)
// has no end, and a compositor sends no callbacks to a hidden window, whose program would
// then never see a close request. The EGL swap interval is therefore always 0 here.
class Platform_Wayland : public Platform {
public:
    Platform_Wayland();
    // Closes a connection that a failed start left open.
    ~Platform_Wayland() override;
    Status StartApplication() override;
    // Failed when the connection to the compositor was lost during the run.
    Status EndApplication() override;
    Status StartThread() override;
    Status EndThread() override;
    Status OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) override;
    Status OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) override;
    Status SetTitle(const std::string& text) override;
    // xdg_toplevel's full-screen state; the compositor's configure reports what it did.
    Status SetFullScreen(bool fullScreen) override;
    // The client chooses its size while the compositor leaves it free (a floating window).
    Status SetClientSize(const Int2& clientSize, bool resizable) override;
    // Starts or ends the pacing by frame callbacks.
    Status SetSyncToDisplay(bool syncToDisplay) override;
    // Handed to the main thread, which owns the pointer: hidden by an empty cursor (shown
    // again from the pointer's next entry), locked through pointer-constraints, its motion
    // then read from relative-pointer.
    Status SetPointerMode(bool shown, bool locked) override;

    // Whether the compositor offers pointer locks (pointer-constraints and relative-pointer).
    bool OffersPointerLock() const { return pointerConstraints != nullptr && relativePointerManager != nullptr; }
    Status EventLoop() override;
    Status PollSystemEvents() override;

    // Whether the compositor offered server-side decorations (xdg-decoration).
    bool OffersDecorations() const { return decorationManager != nullptr; }

private:
    // The listeners of the protocol objects, in platform_wayland.cpp and wayland_input.cpp.
    friend struct WaylandListeners;

    void Bind(wl_registry* from, uint32_t name, const char* interface, uint32_t version);
    bool WaitForFirstConfigure();
    void OnToplevelConfigure(int32_t width, int32_t height, bool activated, bool fullScreen);
    void OnSurfaceConfigure(uint32_t serial);
    void OnSeatCapabilities(uint32_t capabilities);
    void OnKeymap(uint32_t format, int fd, uint32_t size);
    void OnKey(uint32_t key, bool down);
    void OnKeyboardLeave();
    void OnAxis(uint32_t axis, double value);
    void OnAxisDiscrete(uint32_t axis, int32_t steps);
    void OnPointerFrame();
    void OnPointerEnter(uint32_t serial, int32_t x, int32_t y);
    void OnRelativeMotion(double dx, double dy);
    void ApplyPointerMode(bool shown, bool locked);
    void ReleasePointerLock();
    bool DispatchOnce();
    // Reports, once per run from whichever thread sees it first, that the connection to the
    // compositor failed; `when` ends the clause that says when. The run then fails:
    // EndApplication returns Failed.
    void ReportLostConnection(const char* when);
    void ReportLostConnectionOnEventLoop();
    void DestroyWindow();
    void ReleaseInputs();
    void WaitForFrameCallback();
    void AskForFrameCallback();
    void StartFramePacing();
    void EndFramePacing();
    // Sizes the EGL window and the view to `size` (engine thread).
    void Resize(Int2 size);

    // Set by StartApplication, released by EndApplication.
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_decoration_manager_v1* decorationManager = nullptr;
    zwp_pointer_constraints_v1* pointerConstraints = nullptr;
    zwp_relative_pointer_manager_v1* relativePointerManager = nullptr;
    wl_seat* seat = nullptr;
    uint32_t seatVersion = 0;
    wl_output* output = nullptr;
    Int2 outputSize{0, 0};
    // Written by EndThread and SetPointerMode, read by EventLoop, which then looks at the
    // two requests below: the window may go; the pointer's mode (shown | locked << 1), -1
    // for none.
    int wakeFd = -1;
    std::atomic<bool> destroyAsked{false};
    std::atomic<int> pointerModeAsked{-1};

    // Main thread only.
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    zwp_relative_pointer_v1* relativePointer = nullptr;
    zwp_locked_pointer_v1* lockedPointer = nullptr;
    uint32_t pointerEnterSerial = 0;
    bool pointerShown = true;
    // Relative motion not yet fed, below a whole window pixel.
    double relativeRestX = 0.0;
    double relativeRestY = 0.0;
    XkbKeyboard keys;
    Int2 toplevelSize{0, 0};  // from the toplevel's configure, until its surface configure
    bool configured = false;
    bool windowActive = false;
    bool fullScreenNow = false;
    bool windowDestroyed = false;
    bool connectionLost = false;
    double axisValue = 0.0;
    // Either thread: the loss of the connection has been reported.
    std::atomic<bool> lossReported{false};
    int32_t axisSteps = 0;

    // Engine thread only, from OpenGraphics to EndThread.
    wl_egl_window* eglWindow = nullptr;
    Int2 windowSize{0, 0};
    // The size the program chose, which a configure without a size (a floating window, or
    // one leaving full screen) gets. Set by OpenWindow before the engine thread starts.
    Int2 chosenSize{0, 0};
    // With display sync: the engine thread's queue, the surface as seen on it, and the
    // callback asked for with the last frame (null once it came).
    wl_event_queue* frameQueue = nullptr;
    wl_surface* frameSurface = nullptr;
    wl_callback* frameCallback = nullptr;

    // The latest configure, handed from the main thread to the engine thread, which
    // acknowledges it before it draws at its size; a size of 0 keeps the current one.
    struct Configure {
        bool pending = false;
        uint32_t serial = 0;
        Int2 size{0, 0};
    };
    std::mutex configureLock;
    Configure configure;
};

}  // namespace vok

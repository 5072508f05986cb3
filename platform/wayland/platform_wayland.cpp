/*
 * Runs an xdg-shell window over one Wayland connection that two threads share. StartApplication
 * connects and binds the globals, OpenWindow creates the window and waits for its first configure,
 * and EventLoop then dispatches the compositor's events until the window is destroyed. Later
 * configures are stored under configureLock, and the engine thread applies them in
 * PollSystemEvents. In the other direction, SetPointerMode and EndThread store a request in an
 * atomic and write to wakeFd, which ends the main thread's poll. EndThread has to release the EGL
 * window before DestroyWindow destroys the surface under it.
 */
#include "platform_wayland.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wayland-egl.h>

#include "kestrum/errors.h"
#include "kestrum/kestrum.h"
#include "wayland_listeners.h"

namespace vok {

namespace {

// Also the window's class on X11: tools and compositor rules find the window by it.
constexpr char kApplicationId[] = "VOK_KESTRUM";
// The first configure answers the first commit; a compositor that sends none within these
// round trips never will.
constexpr int kConfigureRoundTrips = 10;
// The longest wait for a frame callback: a hidden window gets none, and still runs at this pace.
constexpr int kFrameWaitMilliseconds = 100;

// A Wayland message holds at most 4096 bytes: a longer title would end the connection.
constexpr std::size_t kLongestTitle = 2048;

Platform_Wayland& Of(void* data) { return *static_cast<Platform_Wayland*>(data); }

// The title cut to kLongestTitle bytes, at the start of a UTF-8 character.
std::string FitTitle(const std::string& text) {
    if (text.size() <= kLongestTitle) return text;
    // text[end] is the first byte left out. While it is a continuation byte, the cut would split a
    // character, so it moves back: with a two-byte character at 2047 and 2048, end goes from 2048
    // to 2047 and the whole character is dropped.
    std::size_t end = kLongestTitle;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Serves the error messages; the fallback is the name that wl_display_connect(nullptr) tries when
// WAYLAND_DISPLAY is not set.
std::string DisplayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

// A frame callback's listener; its data is the pointer to clear when it came.
const wl_callback_listener frameDone = [] {
    wl_callback_listener listener{};
    listener.done = [](void* data, wl_callback* callback, uint32_t) {
        // A frame callback fires once, so it is destroyed here. Clearing the pointer ends the loop
        // in WaitForFrameCallback and keeps AskForFrameCallback from destroying the same callback
        // again.
        wl_callback_destroy(callback);
        *static_cast<wl_callback**>(data) = nullptr;
    };
    return listener;
}();

template <typename Proxy>
Proxy* BindGlobal(wl_registry* registry, uint32_t name, const wl_interface* type, uint32_t offered, uint32_t highest) {
    // Binding a version above the offered one is a protocol error, which ends the connection;
    // `highest` holds the version to what this code is written for. Offered 6 with highest 4 binds
    // 4, offered 3 binds 3.
    return static_cast<Proxy*>(wl_registry_bind(registry, name, type, std::min(offered, highest)));
}

}  // namespace

const wl_registry_listener WaylandListeners::registry = [] {
    wl_registry_listener listener{};
    listener.global = [](void* data, wl_registry* from, uint32_t name, const char* interface, uint32_t version) {
        Of(data).Bind(from, name, interface, version);
    };
    // Empty, but it has to be set: libwayland aborts the program when an event arrives whose
    // handler is null. The same holds for the other empty handlers below.
    listener.global_remove = [](void*, wl_registry*, uint32_t) {};
    return listener;
}();

const xdg_wm_base_listener WaylandListeners::wmBase = [] {
    xdg_wm_base_listener listener{};
    // Unanswered pings make the compositor think the program hangs.
    listener.ping = [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); };
    return listener;
}();

const xdg_surface_listener WaylandListeners::shellSurface = [] {
    xdg_surface_listener listener{};
    listener.configure = [](void* data, xdg_surface*, uint32_t serial) { Of(data).OnSurfaceConfigure(serial); };
    return listener;
}();

const xdg_toplevel_listener WaylandListeners::toplevel = [] {
    xdg_toplevel_listener listener{};
    listener.configure = [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
        // The array lists just the states that hold, so a state that is absent is off; hence both
        // flags start as false for each configure.
        bool activated = false;
        bool fullScreen = false;
        for (std::size_t i = 0; states != nullptr && i < states->size / sizeof(uint32_t); ++i) {
            const uint32_t state = static_cast<const uint32_t*>(states->data)[i];
            activated = activated || state == XDG_TOPLEVEL_STATE_ACTIVATED;
            fullScreen = fullScreen || state == XDG_TOPLEVEL_STATE_FULLSCREEN;
        }
        Of(data).OnToplevelConfigure(width, height, activated, fullScreen);
    };
    // The engine decides: it may finish its frame, or refuse in OnDestroy.
    listener.close = [](void*, xdg_toplevel*) { engineForPlatform->RequestStop(); };
    // These two events belong to later versions of xdg-shell than version 1, the highest that Bind
    // asks for.
    listener.configure_bounds = [](void*, xdg_toplevel*, int32_t, int32_t) {};
    listener.wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {};
    return listener;
}();

const wl_output_listener WaylandListeners::output = [] {
    wl_output_listener listener{};
    listener.geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                           int32_t) {};
    listener.mode = [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
        // An output may announce modes besides the current one. The size kept here is what
        // OpenWindow gives a full-screen window before the compositor has named one.
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) Of(data).outputSize = {width, height};
    };
    listener.done = [](void*, wl_output*) {};
    listener.scale = [](void*, wl_output*, int32_t) {};
    return listener;
}();

Platform_Wayland::Platform_Wayland() = default;

Platform_Wayland::~Platform_Wayland() { EndApplication(); }

void Platform_Wayland::Bind(wl_registry* from, uint32_t name, const char* interface, uint32_t version) {
    // Each branch also asks that its pointer is still null, so the first global of a kind is kept:
    // with two monitors, outputSize comes from the one announced first.
    const auto is = [interface](const wl_interface& type) { return std::strcmp(interface, type.name) == 0; };
    if (is(wl_compositor_interface) && compositor == nullptr) {
        compositor = BindGlobal<wl_compositor>(from, name, &wl_compositor_interface, version, 4);
    } else if (is(xdg_wm_base_interface) && wmBase == nullptr) {
        wmBase = BindGlobal<xdg_wm_base>(from, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(wmBase, &WaylandListeners::wmBase, this);
    } else if (is(zxdg_decoration_manager_v1_interface) && decorationManager == nullptr) {
        decorationManager =
            BindGlobal<zxdg_decoration_manager_v1>(from, name, &zxdg_decoration_manager_v1_interface, version, 1);
    } else if (is(zwp_pointer_constraints_v1_interface) && pointerConstraints == nullptr) {
        pointerConstraints =
            BindGlobal<zwp_pointer_constraints_v1>(from, name, &zwp_pointer_constraints_v1_interface, version, 1);
    } else if (is(zwp_relative_pointer_manager_v1_interface) && relativePointerManager == nullptr) {
        relativePointerManager = BindGlobal<zwp_relative_pointer_manager_v1>(
            from, name, &zwp_relative_pointer_manager_v1_interface, version, 1);
    } else if (is(wl_seat_interface) && seat == nullptr) {
        // Version 5 brings the pointer's frames and wheel steps.
        seatVersion = std::min(version, 5u);
        seat = BindGlobal<wl_seat>(from, name, &wl_seat_interface, version, seatVersion);
        wl_seat_add_listener(seat, &WaylandListeners::seat, this);
    } else if (is(wl_output_interface) && output == nullptr) {
        output = BindGlobal<wl_output>(from, name, &wl_output_interface, version, 2);
        wl_output_add_listener(output, &WaylandListeners::output, this);
    }
}

Status Platform_Wayland::StartApplication() {
    if (display != nullptr) return Status::Succeeded;
    display = wl_display_connect(nullptr);
    if (display == nullptr) {
        ReportError(ErrorCode::DisplayUnreachable,
                    "cannot connect to the Wayland compositor \"" + DisplayName() +
                        "\"; check WAYLAND_DISPLAY and XDG_RUNTIME_DIR, or choose another backend with "
                        "KESTRUM_PLATFORM (x11, headless)");
        return Status::Failed;
    }
    // EndApplication leaves these flags as they were, so a new start resets them. A lossReported
    // left true would silence the next loss and make EndApplication return Failed after a good
    // run.
    windowDestroyed = false;
    connectionLost = false;
    lossReported = false;
    destroyAsked = false;
    pointerModeAsked = -1;
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &WaylandListeners::registry, this);
    // The globals, then the first events of those bound: the seat's devices, the output's mode.
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) {
        ReportLostConnection(" while the program started; check the compositor's log");
        EndApplication();
        return Status::Failed;
    }
    // A window cannot exist without these two. The other globals may be absent without failing the
    // start.
    const char* missing = compositor == nullptr ? "wl_compositor" : wmBase == nullptr ? "xdg_wm_base (xdg-shell)" : nullptr;
    if (missing != nullptr) {
        ReportError(ErrorCode::ProtocolMissing, std::string("the Wayland compositor \"") + DisplayName() +
                                                    "\" offers no " + missing +
                                                    "; use a desktop compositor, or X11 with KESTRUM_PLATFORM=x11");
        EndApplication();
        return Status::Failed;
    }
    // Nonblocking, so neither the engine thread's write nor the main thread's read can stall. The
    // kernel adds up the writes, and one read takes them all.
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        ReportError(ErrorCode::WindowNotCreated,
                    std::string("cannot make an event descriptor: ") + std::strerror(errno) + "; close other programs");
        EndApplication();
        return Status::Failed;
    }
    return Status::Succeeded;
}

Status Platform_Wayland::EndApplication() {
    // Failed starts and the destructor come here too. Once display is null there is nothing left
    // to release, and a repeated call just gives the result again.
    if (display == nullptr) return lossReported ? Status::Failed : Status::Succeeded;
    // Objects go before what they came from: the window and the inputs, then the globals, the
    // registry and at last the connection, because destroying a proxy needs a live wl_display. The
    // flush sends the destroy requests still in the buffer.
    DestroyWindow();
    ReleaseInputs();
    if (seat != nullptr) wl_seat_destroy(seat);
    if (output != nullptr) wl_output_destroy(output);
    if (decorationManager != nullptr) zxdg_decoration_manager_v1_destroy(decorationManager);
    if (pointerConstraints != nullptr) zwp_pointer_constraints_v1_destroy(pointerConstraints);
    if (relativePointerManager != nullptr) zwp_relative_pointer_manager_v1_destroy(relativePointerManager);
    if (wmBase != nullptr) xdg_wm_base_destroy(wmBase);
    if (compositor != nullptr) wl_compositor_destroy(compositor);
    if (registry != nullptr) wl_registry_destroy(registry);
    wl_display_flush(display);
    wl_display_disconnect(display);
    if (wakeFd >= 0) close(wakeFd);
    display = nullptr;
    registry = nullptr;
    compositor = nullptr;
    wmBase = nullptr;
    decorationManager = nullptr;
    pointerConstraints = nullptr;
    relativePointerManager = nullptr;
    seat = nullptr;
    output = nullptr;
    outputSize = {0, 0};
    wakeFd = -1;
    return lossReported ? Status::Failed : Status::Succeeded;
}

Status Platform_Wayland::StartThread() { return Status::Succeeded; }

Status Platform_Wayland::EndThread() {
    // The context goes first, on the thread where it is current, while its surface exists.
    CloseRendererDevice();
    if (eglWindow != nullptr) wl_egl_window_destroy(eglWindow);
    eglWindow = nullptr;
    EndFramePacing();
    // Set before the write: the main thread reads this flag after wakeFd wakes it, so with the
    // order reversed it could find false and go back to sleep with the window still there.
    destroyAsked = true;
    const uint64_t one = 1;
    if (wakeFd >= 0) {
        const ssize_t written = write(wakeFd, &one, sizeof one);
        (void)written;
    }
    return Status::Succeeded;
}

Status Platform_Wayland::OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) {
    if (surface != nullptr && eglWindow == nullptr) eglWindow = wl_egl_window_create(surface, windowSize.x, windowSize.y);
    if (syncToDisplay) StartFramePacing();
    const NativeWindow window{display, reinterpret_cast<std::uintptr_t>(eglWindow)};
    // Frames are paced here (PollSystemEvents), not by EGL.
    const Status opened = OpenRendererDevice({window}, fullScreen, false, viewOrigin, viewExtent);
    // EGL leaves a failed connection for this to report.
    if (opened != Status::Succeeded && wl_display_get_error(display) != 0)
        ReportLostConnection(" while OpenGL started; check the compositor's log");
    return opened;
}

Status Platform_Wayland::OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) {
    if (display == nullptr) return Status::Failed;
    // Kept before full screen replaces clientSize. A program that asks for 800 x 600 on a 1920 x
    // 1080 output opens at the output's size, and a configure without a size on leaving full
    // screen brings back 800 x 600.
    chosenSize = clientSize;
    if (fullScreen) {
        // Wayland places windows itself; a full-screen one covers its output.
        position = {0, 0};
        if (outputSize.x > 0 && outputSize.y > 0) clientSize = outputSize;
    }
    if (clientSize.x <= 0 || clientSize.y <= 0) {
        ReportError(ErrorCode::WindowSizeInvalid, "a Wayland window cannot be " + std::to_string(clientSize.x) + " x " +
                                                      std::to_string(clientSize.y) +
                                                      " pixels; choose another canvas or pixel size in Configure");
        return Status::Failed;
    }
    surface = wl_compositor_create_surface(compositor);
    shellSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(shellSurface, &WaylandListeners::shellSurface, this);
    toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &WaylandListeners::toplevel, this);
    xdg_toplevel_set_app_id(toplevel, kApplicationId);
    xdg_toplevel_set_title(toplevel, "");
    if (decorationManager != nullptr) {
        decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorationManager, toplevel);
        zxdg_toplevel_decoration_v1_set_mode(decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    if (fullScreen) xdg_toplevel_set_fullscreen(toplevel, nullptr);
    windowDestroyed = false;
    windowActive = false;
    configured = false;
    // This commit has no buffer attached: xdg-shell wants the first configure received and
    // acknowledged before the surface gets any content.
    wl_surface_commit(surface);
    if (!WaitForFirstConfigure()) {
        const bool lost = wl_display_get_error(display) != 0;
        // Set before DestroyWindow, which then does not flush the failed connection.
        if (lost) connectionLost = true;
        DestroyWindow();
        if (lost) {
            ReportLostConnection(" while the window opened; check the compositor's log");
        } else {
            ReportError(ErrorCode::WindowNotCreated,
                        "the Wayland compositor did not configure the window; check the compositor's log");
        }
        return Status::Failed;
    }
    // The engine thread does not run yet: the first configure is acknowledged here.
    Configure first;
    {
        std::lock_guard<std::mutex> lock(configureLock);
        first = configure;
        // Cleared so that PollSystemEvents does not acknowledge this serial a second time, which
        // is a protocol error.
        configure.pending = false;
    }
    xdg_surface_ack_configure(shellSurface, first.serial);
    // Zero means that the compositor leaves the size to the program, so the requested one stays.
    // Otherwise the caller gets the compositor's size back through clientSize.
    if (first.size.x > 0 && first.size.y > 0) clientSize = first.size;
    windowSize = clientSize;
    if (!fullScreen) chosenSize = clientSize;
    // Typed text comes from the key events (OnKey).
    engineForPlatform->FeedText("");
    wl_display_flush(display);
    return Status::Succeeded;
}

bool Platform_Wayland::WaitForFirstConfigure() {
    // A round trip also dispatches the events that arrived, so OnSurfaceConfigure sets configured
    // from inside this loop.
    for (int attempt = 0; attempt < kConfigureRoundTrips && !configured; ++attempt)
        if (wl_display_roundtrip(display) < 0) return false;
    return configured;
}

void Platform_Wayland::OnToplevelConfigure(int32_t width, int32_t height, bool activated, bool fullScreen) {
    // Only stored here: the xdg_surface configure that follows completes the sequence and brings
    // the serial, and OnSurfaceConfigure then hands both over together.
    toplevelSize = {width, height};
    // Configures repeat the current states, for example at each step of a resize, so only a change
    // is passed to the engine.
    if (fullScreen != fullScreenNow) {
        fullScreenNow = fullScreen;
        engineForPlatform->FeedFullScreen(fullScreen);
    }
    // The compositor's focus, which a seat without a keyboard has too.
    if (activated == windowActive) return;
    windowActive = activated;
    // The release of a key held now would go to another window, and the key would stay down in the
    // engine. Inputs are let go before the engine hears that the focus is lost.
    if (!activated) engineForPlatform->ReleaseAllInputs();
    engineForPlatform->FeedWindowFocus(activated);
}

void Platform_Wayland::OnSurfaceConfigure(uint32_t serial) {
    configured = true;
    std::lock_guard<std::mutex> lock(configureLock);
    // Replaces a configure that the engine thread has not taken yet. Acknowledging a serial covers
    // the earlier ones too, so widths of 900, 950 and 1000 within one frame lead to a single
    // resize, to 1000.
    configure = Configure{true, serial, toplevelSize};
}

Status Platform_Wayland::SetTitle(const std::string& text) {
    if (toplevel == nullptr) return Status::Succeeded;
    xdg_toplevel_set_title(toplevel, FitTitle(text).c_str());
    // Requests wait in a buffer until a flush, and the main thread may be asleep in poll, so the
    // engine thread sends its own.
    wl_display_flush(display);
    return Status::Succeeded;
}

Status Platform_Wayland::PollSystemEvents() {
    // The wait comes first, so a configure that arrives during it still counts for the frame about
    // to be drawn.
    if (frameSurface != nullptr) {
        WaitForFrameCallback();
        AskForFrameCallback();
    }
    Configure latest;
    {
        // Copied and cleared under the lock but used after it, so the main thread never waits for
        // a resize.
        std::lock_guard<std::mutex> lock(configureLock);
        latest = configure;
        configure.pending = false;
    }
    if (!latest.pending || shellSurface == nullptr) return Status::Succeeded;
    // Acknowledged before the frame that is drawn at the configured size is committed.
    xdg_surface_ack_configure(shellSurface, latest.serial);
    Resize(latest.size.x > 0 && latest.size.y > 0 ? latest.size : chosenSize);
    return Status::Succeeded;
}

void Platform_Wayland::Resize(Int2 size) {
    // A configure that changes only the focus or another state repeats the size and ends here,
    // without touching the EGL window or the engine's view.
    if (size.x <= 0 || size.y <= 0 || size == windowSize) return;
    windowSize = size;
    if (eglWindow != nullptr) wl_egl_window_resize(eglWindow, windowSize.x, windowSize.y, 0, 0);
    engineForPlatform->ApplyWindowSize(windowSize.x, windowSize.y);
}

Status Platform_Wayland::SetFullScreen(bool fullScreen) {
    if (toplevel == nullptr) return Status::Failed;
    // The null output leaves the choice of monitor to the compositor. Nothing changes yet: the new
    // state comes back through OnToplevelConfigure and the new size through PollSystemEvents.
    if (fullScreen) xdg_toplevel_set_fullscreen(toplevel, nullptr);
    else xdg_toplevel_unset_fullscreen(toplevel);
    wl_display_flush(display);
    return Status::Succeeded;
}

Status Platform_Wayland::SetClientSize(const Int2& clientSize, bool resizable) {
    if (toplevel == nullptr || clientSize.x <= 0 || clientSize.y <= 0) return Status::Failed;
    // In xdg-shell a limit of 0 means none, while an equal minimum and maximum fix the size: 800 x
    // 600 not resizable sends 800 x 600 for both.
    const Int2 limit = resizable ? Int2{0, 0} : clientSize;
    xdg_toplevel_set_min_size(toplevel, limit.x, limit.y);
    xdg_toplevel_set_max_size(toplevel, limit.x, limit.y);
    chosenSize = clientSize;
    {
        // A configure still pending was sent before this size: it is acknowledged without
        // its size, which would undo this one.
        std::lock_guard<std::mutex> lock(configureLock);
        configure.size = {0, 0};
    }
    // A compositor that sizes the window (tiled, full screen) sends its own size next.
    Resize(clientSize);
    wl_display_flush(display);
    return Status::Succeeded;
}

Status Platform_Wayland::SetPointerMode(bool shown, bool locked) {
    // Both wishes travel in one atomic, so the main thread cannot see half of a change: shown and
    // locked gives 1 | 2 = 3, hidden and unlocked gives 0. A later call replaces a request not yet
    // taken.
    pointerModeAsked = (shown ? 1 : 0) | (locked ? 2 : 0);
    const uint64_t one = 1;
    if (wakeFd >= 0) {
        const ssize_t written = write(wakeFd, &one, sizeof one);
        (void)written;
    }
    return Status::Succeeded;
}

Status Platform_Wayland::SetSyncToDisplay(bool syncToDisplay) {
    // The test on frameSurface keeps a repeated call from overwriting, and so leaking, the queue
    // and the wrapper in use.
    if (syncToDisplay && frameSurface == nullptr) StartFramePacing();
    if (!syncToDisplay) EndFramePacing();
    return Status::Succeeded;
}

// Dispatches the engine thread's queue until the last frame's callback came, or at most
// kFrameWaitMilliseconds.
void Platform_Wayland::WaitForFrameCallback() {
    // The end is fixed once, so events for other objects that wake the poll do not lengthen the
    // wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameWaitMilliseconds);
    while (frameCallback != nullptr) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        // Nonzero means that events already lie on this queue. They must be dispatched before a
        // read can be prepared, and the callback may be among them, so the loop's condition is
        // tested again.
        if (wl_display_prepare_read_queue(display, frameQueue) != 0) {
            if (wl_display_dispatch_queue_pending(display, frameQueue) < 0) break;
            continue;
        }
        wl_display_flush(display);
        pollfd wait{wl_display_get_fd(display), POLLIN, 0};
        // A prepared read has to end in a read or a cancel; left open, it would block the other
        // thread inside wl_display_read_events.
        if (poll(&wait, 1, int(left)) > 0 && (wait.revents & POLLIN) != 0) wl_display_read_events(display);
        else wl_display_cancel_read(display);
        // Reading only sorts events into their queues. This call runs frameDone, on the engine
        // thread, and leaves the main thread's events to the main thread.
        if (wl_display_dispatch_queue_pending(display, frameQueue) < 0) break;
    }
}

// Asks for a callback when the compositor wants the next frame; the frame drawn now
// commits the request.
void Platform_Wayland::AskForFrameCallback() {
    // Still set when the last wait ran out of time. The old callback is dropped, so that only the
    // newest request can clear frameCallback.
    if (frameCallback != nullptr) wl_callback_destroy(frameCallback);
    frameCallback = wl_surface_frame(frameSurface);
    wl_callback_add_listener(frameCallback, &frameDone, &frameCallback);
}

void Platform_Wayland::StartFramePacing() {
    if (surface == nullptr) return;
    frameQueue = wl_display_create_queue(display);
    // The wrapper stands for the same surface but has its own queue, so callbacks made through it
    // belong to frameQueue from the start. Moving a callback there after its creation would leave
    // a moment in which the main thread could dispatch it.
    frameSurface = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(frameSurface), frameQueue);
}

void Platform_Wayland::EndFramePacing() {
    // The callback and the wrapper are attached to the queue, so the queue goes last. The pointers
    // are then nulled, which lets EndThread call this again after display sync was switched off.
    if (frameCallback != nullptr) wl_callback_destroy(frameCallback);
    if (frameSurface != nullptr) wl_proxy_wrapper_destroy(frameSurface);
    if (frameQueue != nullptr) wl_event_queue_destroy(frameQueue);
    frameCallback = nullptr;
    frameSurface = nullptr;
    frameQueue = nullptr;
}

Status Platform_Wayland::EventLoop() {
    if (display == nullptr || surface == nullptr) return Status::Succeeded;
    // A stop request does not end the loop by itself: the engine thread must first release its EGL
    // objects, and its wake-up from EndThread then leads to DestroyWindow.
    while (!windowDestroyed) {
        if (!DispatchOnce()) ReportLostConnectionOnEventLoop();
    }
    return Status::Succeeded;
}

// Waits for the compositor's events or the engine thread's wake-up, and handles what came.
// The engine thread's EGL reads the same connection for its own queue, so reading follows
// libwayland's prepare / read protocol. False when the connection failed.
bool Platform_Wayland::DispatchOnce() {
    // poll ignores a negative descriptor. After a lost connection the second entry stays -1, so
    // the loop sleeps until the engine thread writes instead of spinning on a dead socket.
    pollfd waits[2] = {{wakeFd, POLLIN, 0}, {-1, POLLIN, 0}};
    if (!connectionLost) {
        // Preparing fails while events are queued, so they are handled first; none is left lying
        // while the thread sleeps in poll.
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0) return false;
        wl_display_flush(display);
        waits[1].fd = wl_display_get_fd(display);
    }
    // A failed poll, for example one interrupted by a signal, counts as nothing received: the
    // prepared read is cancelled below and the loop comes round again.
    if (poll(waits, 2, -1) < 0) waits[0].revents = waits[1].revents = 0;
    bool healthy = true;
    if (!connectionLost) {
        if ((waits[1].revents & POLLIN) != 0) healthy = wl_display_read_events(display) == 0;
        else wl_display_cancel_read(display);
        // A hang-up can be reported without POLLIN. Nothing was read then, so this test is what
        // notices the loss.
        healthy = healthy && (waits[1].revents & (POLLERR | POLLHUP)) == 0;
        healthy = healthy && wl_display_dispatch_pending(display) >= 0;
    }
    if ((waits[0].revents & POLLIN) != 0) {
        uint64_t count = 0;
        const ssize_t got = read(wakeFd, &count, sizeof count);
        (void)got;
        // The exchange takes the request and leaves -1 in one step, so a mode stored just
        // afterwards stays for the next wake-up instead of being wiped out.
        const int mode = pointerModeAsked.exchange(-1);
        if (mode >= 0 && !windowDestroyed) ApplyPointerMode((mode & 1) != 0, (mode & 2) != 0);
        if (destroyAsked.load()) DestroyWindow();
    }
    return healthy;
}

void Platform_Wayland::ReportLostConnection(const char* when) {
    if (lossReported.exchange(true)) return;
    // The display holds no error yet when poll saw the hang-up before a read failed; EPIPE then
    // supplies the reason in the message.
    const int error = wl_display_get_error(display);
    ReportError(ErrorCode::DisplayLost, "lost the connection to the Wayland compositor \"" + DisplayName() + "\" (" +
                                            std::strerror(error != 0 ? error : EPIPE) + ")" + when);
}

// The engine stops; the run fails once the window is gone.
void Platform_Wayland::ReportLostConnectionOnEventLoop() {
    if (connectionLost) return;
    // From here on DispatchOnce leaves the connection alone and waits on wakeFd for the stopping
    // engine thread.
    connectionLost = true;
    ReportLostConnection("; the window is gone, the program ends");
    engineForPlatform->RequestStop();
}

void Platform_Wayland::DestroyWindow() {
    ReleasePointerLock();
    // xdg-shell and xdg-decoration make this order a rule: the decoration goes before its
    // toplevel, the toplevel before its xdg_surface, and that before the wl_surface.
    if (decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration);
    if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
    if (shellSurface != nullptr) xdg_surface_destroy(shellSurface);
    if (surface != nullptr) wl_surface_destroy(surface);
    decoration = nullptr;
    toplevel = nullptr;
    shellSurface = nullptr;
    surface = nullptr;
    if (display != nullptr && !connectionLost) wl_display_flush(display);
    // Ends EventLoop. EndApplication calls this method again, and the nulled pointers then leave
    // it nothing to destroy.
    windowDestroyed = true;
}

}  // namespace vok

/*
 * Draws desktop OpenGL into an existing X window through GLX and hands the five operations out as
 * one table of calls. Creation checks the window, picks a config for its visual, makes a context
 * and binds it to the calling thread, and a failed step undoes the earlier ones and returns null.
 * Swap, sync and delete then work on the GlxContext that creation returned. Failed GLX requests
 * are caught through a process-wide error handler, so creation must not overlap other code that
 * swaps that handler.
 */
#include "context_glx.h"

#include <atomic>
#include <cstring>

#include "display_loss.h"
#include "gl_context.h"
#include "kestrum/errors.h"

namespace vok {

namespace {

// Borrows the display and the window and owns only the GLX context; deletion leaves the other two
// alone.
struct GlxContext : GlContext {
    GlxContext(Display* display, Window window, GLXContext context) : display(display), window(window), context(context) {}
    Display* display = nullptr;
    Window window = 0;
    GLXContext context = nullptr;
    // Where the driver offers GLX_SGI_video_sync: a wait for the display's next frame.
    PFNGLXGETVIDEOSYNCSGIPROC getVideoSync = nullptr;
    PFNGLXWAITVIDEOSYNCSGIPROC waitVideoSync = nullptr;
    // Kept so that a later change of sync can look up the extensions without asking for the window
    // again.
    int screen = 0;
};

// The error code of the last X error caught by an ErrorTrap. Xlib's error handler takes
// no user data, so this is process-wide.
std::atomic<int> trappedError{0};

int RecordError(Display*, XErrorEvent* error) {
    trappedError.store(error->error_code);
    return 0;
}

// Catches the X errors of the requests made during its life. A failed GLX request is
// reported by an asynchronous X error, on which Xlib's default handler ends the process.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display(display) {
        // Errors of requests sent before the trap still reach the previous handler, and the stored
        // code starts from zero.
        XSync(display, 0);
        trappedError.store(0);
        previous = XSetErrorHandler(RecordError);
    }
    ~ErrorTrap() {
        // Waits for late errors while RecordError is still installed; otherwise they would reach
        // the restored handler.
        XSync(display, 0);
        XSetErrorHandler(previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool Caught() {
        // X errors arrive after the call that caused them, so the answer holds only after a round
        // trip to the server.
        XSync(display, 0);
        return trappedError.load() != 0;
    }

private:
    Display* display;
    XErrorHandler previous = nullptr;
};

bool HasGlxExtension(Display* display, int screen, const char* name) {
    const char* list = glXQueryExtensionsString(display, screen);
    const std::size_t length = std::strlen(name);
    for (const char* at = list; at != nullptr && (at = std::strstr(at, name)) != nullptr; at += length) {
        // Whole names only: "GLX_EXT_swap_control" inside "GLX_EXT_swap_control_tear" is followed
        // by '_', so the search moves on 20 characters. Testing for the list's start first avoids
        // reading before it.
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// A swap interval of 1 with display sync, 0 without; with sync, also the driver's wait for
// the display's next frame where it offers one.
void SetUpSwapRule(GlxContext& context, int screen, bool syncToDisplay) {
    Display* display = context.display;
    const auto lookUp = [](const char* name) { return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)); };
    const int interval = syncToDisplay ? 1 : 0;
    if (HasGlxExtension(display, screen, "GLX_EXT_swap_control")) {
        auto setInterval = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(lookUp("glXSwapIntervalEXT"));
        if (setInterval != nullptr) setInterval(display, context.window, interval);
    } else if (HasGlxExtension(display, screen, "GLX_MESA_swap_control")) {
        auto setInterval = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(lookUp("glXSwapIntervalMESA"));
        // Takes no drawable and acts on the current context, so the context must be bound before
        // the swap rule is set.
        if (setInterval != nullptr) setInterval(unsigned(interval));
    }
    // Cleared first, so that turning sync off also ends the extra wait in SwapGlxBuffers.
    context.getVideoSync = nullptr;
    context.waitVideoSync = nullptr;
    if (!syncToDisplay) return;
    if (HasGlxExtension(display, screen, "GLX_SGI_video_sync")) {
        context.getVideoSync = reinterpret_cast<PFNGLXGETVIDEOSYNCSGIPROC>(lookUp("glXGetVideoSyncSGI"));
        context.waitVideoSync = reinterpret_cast<PFNGLXWAITVIDEOSYNCSGIPROC>(lookUp("glXWaitVideoSyncSGI"));
    }
}

GlContext* CreateGlxContext(const NativeWindow& window, bool syncToDisplay) {
    Display* display = static_cast<Display*>(window.display);
    // ConnectionNumber reads the Display structure, so a null display gets -1 instead.
    DisplayLossGuard guard(display != nullptr ? ConnectionNumber(display) : -1);
    const Window drawable = Window(window.window);
    XWindowAttributes attributes{};
    if (display == nullptr || drawable == 0 || !XGetWindowAttributes(display, drawable, &attributes)) {
        if (display != nullptr) EndIfConnectionLost(ConnectionNumber(display));
        ReportError(ErrorCode::GlNoWindow, "no X window to draw into; the window was closed before OpenGL started");
        return nullptr;
    }
    if (!HasGlx13(display)) return nullptr;
    const int screen = XScreenNumberOfScreen(attributes.screen);
    GLXFBConfig config = nullptr;
    if (!PickConfig(display, screen, XVisualIDFromVisual(attributes.visual), config)) {
        EndIfConnectionLost(ConnectionNumber(display));
        ReportError(ErrorCode::GlNoVisual, "the window's X visual has no double-buffered RGBA OpenGL config; "
                                           "run the X server with 24-bit colour");
        return nullptr;
    }
    ErrorTrap trap(display);
    GLXContext created = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, 1);
    // A non-null handle is not proof of success, since the server's refusal comes as an X error;
    // such a handle still has to be destroyed.
    if (created == nullptr || trap.Caught()) {
        if (created != nullptr) glXDestroyContext(display, created);
        EndIfConnectionLost(ConnectionNumber(display));
        ReportError(ErrorCode::GlContextNotCreated, "cannot create an OpenGL context; check the OpenGL driver "
                                                    "(glxinfo shows what it offers)");
        return nullptr;
    }
    if (!glXMakeCurrent(display, drawable, created) || trap.Caught()) {
        // Unbound first, because GLX delays destroying a context for as long as it is current.
        glXMakeCurrent(display, 0, nullptr);
        glXDestroyContext(display, created);
        EndIfConnectionLost(ConnectionNumber(display));
        ReportError(ErrorCode::GlContextNotCurrent, "cannot make the OpenGL context current; check the OpenGL "
                                                    "driver (glxinfo shows what it offers)");
        return nullptr;
    }
    auto* context = new GlxContext(display, drawable, created);
    context->screen = screen;
    // The trap is still alive here, so an X error from setting the interval is swallowed and
    // creation still succeeds.
    SetUpSwapRule(*context, screen, syncToDisplay);
    return context;
}

void DeleteGlxContext(GlContext* base) {
    auto* context = static_cast<GlxContext*>(base);
    glXMakeCurrent(context->display, 0, nullptr);
    glXDestroyContext(context->display, context->context);
    delete context;
}

void SwapGlxBuffers(GlContext* base, bool waitForDisplay) {
    auto* context = static_cast<GlxContext*>(base);
    glXSwapBuffers(context->display, context->window);
    if (!waitForDisplay || context->getVideoSync == nullptr || context->waitVideoSync == nullptr) return;
    unsigned int count = 0;
    // Waits until the frame counter modulo 2 equals the remainder: at count 7 that is 0, so the
    // wait ends at frame 8. A non-zero result from the query skips the wait.
    if (context->getVideoSync(&count) == 0) context->waitVideoSync(2, int((count + 1) % 2), &count);
}

void SetGlxSync(GlContext* base, bool syncToDisplay) {
    auto* context = static_cast<GlxContext*>(base);
    SetUpSwapRule(*context, context->screen, syncToDisplay);
}

bool IsGlxContextCurrent() { return glXGetCurrentContext() != nullptr; }

}  // namespace

const GlContextCalls& GlxContextCalls() {
    // The order of the entries must match the fields of GlContextCalls. The table is built once
    // and lives until the process ends, so callers may keep the reference.
    static const GlContextCalls calls{CreateGlxContext, DeleteGlxContext, SwapGlxBuffers, SetGlxSync, IsGlxContextCurrent};
    return calls;
}

}  // namespace vok

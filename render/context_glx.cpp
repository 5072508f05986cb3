#include "context_glx.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "gl_context.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Status
#undef Bool
#undef True
#undef False
#undef Success

namespace vok {

struct GlContext {
    Display* display = nullptr;
    Window window = 0;
    GLXContext context = nullptr;
    // Where the driver offers GLX_SGI_video_sync: a wait for the display's next frame.
    PFNGLXGETVIDEOSYNCSGIPROC getVideoSync = nullptr;
    PFNGLXWAITVIDEOSYNCSGIPROC waitVideoSync = nullptr;
};

namespace {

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
        XSync(display, 0);
        trappedError.store(0);
        previous = XSetErrorHandler(RecordError);
    }
    ~ErrorTrap() {
        XSync(display, 0);
        XSetErrorHandler(previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool Caught() {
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
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

int ConfigValue(Display* display, GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

bool HasGlx13(Display* display) {
    int errorBase = 0;
    int eventBase = 0;
    int major = 0;
    int minor = 0;
    if (!glXQueryExtension(display, &errorBase, &eventBase)) {
        std::fprintf(stderr, "kestrum: the X display has no OpenGL (GLX) support\n");
        return false;
    }
    if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
        std::fprintf(stderr, "kestrum: the X display's GLX %d.%d is older than the GLX 1.3 needed\n", major, minor);
        return false;
    }
    return true;
}

// The best double-buffered RGBA window config; with requiredVisual non-zero, only
// among the configs of that visual. Prefers no depth or stencil buffer and a 24-bit
// visual (a 32-bit one would make the window translucent under a compositor).
bool PickConfig(Display* display, int screen, VisualID requiredVisual, GLXFBConfig& best) {
    const int attributes[] = {GLX_X_RENDERABLE, 1,
                              GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              GLX_DOUBLEBUFFER, 1,
                              GLX_RED_SIZE, 8,
                              GLX_GREEN_SIZE, 8,
                              GLX_BLUE_SIZE, 8,
                              0};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    long bestScore = -1;
    for (int i = 0; i < count; ++i) {
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
        if (visual == nullptr) continue;
        const VisualID id = visual->visualid;
        const int visualDepth = visual->depth;
        XFree(visual);
        if (requiredVisual != 0 && id != requiredVisual) continue;
        if (ConfigValue(display, configs[i], GLX_SAMPLE_BUFFERS) != 0) continue;
        long score = 0;
        if (ConfigValue(display, configs[i], GLX_CONFIG_CAVEAT) == GLX_NONE) score += 8;
        if (visualDepth == 24) score += 4;
        if (ConfigValue(display, configs[i], GLX_DEPTH_SIZE) == 0) score += 2;
        if (ConfigValue(display, configs[i], GLX_STENCIL_SIZE) == 0) score += 1;
        if (score > bestScore) {
            bestScore = score;
            best = configs[i];
        }
    }
    if (configs != nullptr) XFree(configs);
    return bestScore >= 0;
}

void SetUpSwapRule(GlContext& context, int screen, bool syncToDisplay) {
    Display* display = context.display;
    const auto lookUp = [](const char* name) { return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)); };
    if (!syncToDisplay) {
        if (HasGlxExtension(display, screen, "GLX_EXT_swap_control")) {
            auto setInterval = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(lookUp("glXSwapIntervalEXT"));
            if (setInterval != nullptr) setInterval(display, context.window, 0);
        } else if (HasGlxExtension(display, screen, "GLX_MESA_swap_control")) {
            auto setInterval = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(lookUp("glXSwapIntervalMESA"));
            if (setInterval != nullptr) setInterval(0);
        }
        return;
    }
    if (HasGlxExtension(display, screen, "GLX_SGI_video_sync")) {
        context.getVideoSync = reinterpret_cast<PFNGLXGETVIDEOSYNCSGIPROC>(lookUp("glXGetVideoSyncSGI"));
        context.waitVideoSync = reinterpret_cast<PFNGLXWAITVIDEOSYNCSGIPROC>(lookUp("glXWaitVideoSyncSGI"));
    }
}

}  // namespace

unsigned long ChooseGlxVisual(void* displayHandle, int screen) {
    Display* display = static_cast<Display*>(displayHandle);
    if (!HasGlx13(display)) return 0;
    GLXFBConfig config = nullptr;
    if (!PickConfig(display, screen, 0, config)) {
        std::fprintf(stderr, "kestrum: the X display offers no double-buffered RGBA OpenGL visual\n");
        return 0;
    }
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    const unsigned long id = visual->visualid;
    XFree(visual);
    return id;
}

// Mesa's software driver allocates and frees buffers of about half a megabyte now and then
// as it swaps. glibc raises its mmap threshold above every mapped block that is freed, so
// after the first such buffer the later ones come from the heap of the drawing thread,
// which fragments and grows in steps for minutes. Pinning the threshold at glibc's own
// starting value keeps large blocks mapped and hands them back to the system when freed.
static void KeepLargeBlocksMapped() {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
    static const bool pinned = mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 0;
    (void)pinned;
#endif
}

GlContext* CreateGlContext(const NativeWindow& window, bool syncToDisplay) {
    KeepLargeBlocksMapped();
    Display* display = static_cast<Display*>(window.display);
    const Window drawable = Window(window.window);
    XWindowAttributes attributes{};
    if (display == nullptr || drawable == 0 || !XGetWindowAttributes(display, drawable, &attributes)) {
        std::fprintf(stderr, "kestrum: no X window to draw into\n");
        return nullptr;
    }
    if (!HasGlx13(display)) return nullptr;
    const int screen = XScreenNumberOfScreen(attributes.screen);
    GLXFBConfig config = nullptr;
    if (!PickConfig(display, screen, XVisualIDFromVisual(attributes.visual), config)) {
        std::fprintf(stderr, "kestrum: the window's X visual has no double-buffered RGBA OpenGL config\n");
        return nullptr;
    }
    ErrorTrap trap(display);
    GLXContext created = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, 1);
    if (created == nullptr || trap.Caught()) {
        if (created != nullptr) glXDestroyContext(display, created);
        std::fprintf(stderr, "kestrum: cannot create an OpenGL context\n");
        return nullptr;
    }
    if (!glXMakeCurrent(display, drawable, created) || trap.Caught()) {
        glXMakeCurrent(display, 0, nullptr);
        glXDestroyContext(display, created);
        std::fprintf(stderr, "kestrum: cannot make the OpenGL context current\n");
        return nullptr;
    }
    auto* context = new GlContext{display, drawable, created};
    SetUpSwapRule(*context, screen, syncToDisplay);
    return context;
}

void DeleteGlContext(GlContext* context) {
    glXMakeCurrent(context->display, 0, nullptr);
    glXDestroyContext(context->display, context->context);
    delete context;
}

void SwapGlBuffers(GlContext* context, bool waitForDisplay) {
    glXSwapBuffers(context->display, context->window);
    if (!waitForDisplay || context->getVideoSync == nullptr || context->waitVideoSync == nullptr) return;
    unsigned int count = 0;
    if (context->getVideoSync(&count) == 0) context->waitVideoSync(2, int((count + 1) % 2), &count);
}

bool IsGlContextCurrent() { return glXGetCurrentContext() != nullptr; }

}  // namespace vok

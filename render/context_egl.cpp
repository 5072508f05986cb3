// Desktop OpenGL through EGL on a Wayland surface: the window's NativeWindow holds the
// wl_display* and the wl_egl_window* that the platform made for its surface.
#define EGL_NO_PLATFORM_SPECIFIC_TYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <wayland-client-core.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gl_context.h"
#include "kestrum/errors.h"

namespace vok {

namespace {

struct EglContext : GlContext {
    EglContext(EGLDisplay display, EGLSurface surface, EGLContext context)
        : display(display), surface(surface), context(context) {}
    EGLDisplay display;
    EGLSurface surface;
    EGLContext context;
};

std::string ErrorText() {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(eglGetError()));
    return text;
}

// Reports a failure, unless the connection to the compositor has failed: then that is the
// cause, and the platform says so in a line of its own.
void Report(void* waylandDisplay, ErrorCode code, const std::string& message) {
    if (wl_display_get_error(static_cast<wl_display*>(waylandDisplay)) == 0) ReportError(code, message);
}

EGLint ConfigValue(EGLDisplay display, EGLConfig config, EGLint attribute) {
    EGLint value = 0;
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
}

// The best window config for desktop OpenGL with 8 bits per colour: no multisampling, and
// where offered exactly 8 bits per colour (a deeper buffer, which EGL lists first, rounds
// blended colours differently from the 8-bit windows of the other backends), no alpha
// channel (the compositor would blend the window with what lies behind it) and no depth or
// stencil buffer.
bool PickConfig(EGLDisplay display, EGLConfig& best) {
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,              EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count <= 0) return false;
    std::vector<EGLConfig> configs(std::size_t(count), nullptr);
    if (!eglChooseConfig(display, attributes, configs.data(), count, &count)) return false;
    long bestScore = -1;
    for (EGLint i = 0; i < count; ++i) {
        const EGLConfig config = configs[std::size_t(i)];
        if (ConfigValue(display, config, EGL_SAMPLE_BUFFERS) != 0) continue;
        long score = 0;
        if (ConfigValue(display, config, EGL_RED_SIZE) == 8 && ConfigValue(display, config, EGL_GREEN_SIZE) == 8 &&
            ConfigValue(display, config, EGL_BLUE_SIZE) == 8)
            score += 16;
        if (ConfigValue(display, config, EGL_CONFIG_CAVEAT) == EGL_NONE) score += 8;
        if (ConfigValue(display, config, EGL_ALPHA_SIZE) == 0) score += 4;
        if (ConfigValue(display, config, EGL_DEPTH_SIZE) == 0) score += 2;
        if (ConfigValue(display, config, EGL_STENCIL_SIZE) == 0) score += 1;
        if (score > bestScore) {
            bestScore = score;
            best = config;
        }
    }
    return bestScore >= 0;
}

// An initialised display with desktop OpenGL bound, or EGL_NO_DISPLAY after reporting why.
EGLDisplay OpenDisplay(void* waylandDisplay) {
    const EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, waylandDisplay, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        Report(waylandDisplay, ErrorCode::GlMissing, "no EGL driver for the Wayland display (EGL error " + ErrorText() +
                                              "); install Mesa's EGL driver (libegl-mesa0)");
        return EGL_NO_DISPLAY;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        Report(waylandDisplay, ErrorCode::GlMissing,
                    "the EGL driver offers no desktop OpenGL; install Mesa's EGL driver (libegl-mesa0)");
        return EGL_NO_DISPLAY;
    }
    return display;
}

// Releases what a failed creation made, then the display.
void Abandon(EGLDisplay display, EGLSurface surface, EGLContext context) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    eglTerminate(display);
    eglReleaseThread();
}

GlContext* CreateEglContext(const NativeWindow& window, bool syncToDisplay) {
    void* eglWindow = reinterpret_cast<void*>(window.window);
    if (window.display == nullptr || eglWindow == nullptr) {
        ReportError(ErrorCode::GlNoWindow, "no Wayland surface to draw into; the window was closed before OpenGL started");
        return nullptr;
    }
    const EGLDisplay display = OpenDisplay(window.display);
    if (display == EGL_NO_DISPLAY) return nullptr;
    EGLConfig config = nullptr;
    if (!PickConfig(display, config)) {
        Abandon(display, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        Report(window.display, ErrorCode::GlNoVisual, "the EGL driver offers no RGBA window config with desktop OpenGL; "
                                           "check the OpenGL driver (Mesa's libegl-mesa0 offers one)");
        return nullptr;
    }
    const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        const std::string error = ErrorText();
        Abandon(display, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        Report(window.display, ErrorCode::GlContextNotCreated,
                    "cannot create an OpenGL context (EGL error " + error + "); check the OpenGL driver");
        return nullptr;
    }
    const EGLSurface surface = eglCreatePlatformWindowSurface(display, config, eglWindow, nullptr);
    if (surface == EGL_NO_SURFACE) {
        const std::string error = ErrorText();
        Abandon(display, EGL_NO_SURFACE, context);
        Report(window.display, ErrorCode::GlNoWindow, "cannot make an EGL surface for the Wayland window (EGL error " + error +
                                               "); check the OpenGL driver");
        return nullptr;
    }
    if (!eglMakeCurrent(display, surface, surface, context)) {
        const std::string error = ErrorText();
        Abandon(display, surface, context);
        Report(window.display, ErrorCode::GlContextNotCurrent,
                    "cannot make the OpenGL context current (EGL error " + error + "); check the OpenGL driver");
        return nullptr;
    }
    // Interval 1 makes each swap wait for the compositor's next frame.
    eglSwapInterval(display, syncToDisplay ? 1 : 0);
    return new EglContext(display, surface, context);
}

void DeleteEglContext(GlContext* base) {
    auto* context = static_cast<EglContext*>(base);
    // The display goes too: a later connection may get the same wl_display address, and EGL
    // would then hand out this display, bound to the closed connection.
    Abandon(context->display, context->surface, context->context);
    delete context;
}

// With display sync the swap interval of 1 already waits for the compositor.
void SwapEglBuffers(GlContext* base, bool) {
    auto* context = static_cast<EglContext*>(base);
    eglSwapBuffers(context->display, context->surface);
}

void SetEglSync(GlContext* base, bool syncToDisplay) {
    auto* context = static_cast<EglContext*>(base);
    eglSwapInterval(context->display, syncToDisplay ? 1 : 0);
}

bool IsEglContextCurrent() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

}  // namespace

const GlContextCalls& EglContextCalls() {
    static const GlContextCalls calls{CreateEglContext, DeleteEglContext, SwapEglBuffers, SetEglSync, IsEglContextCurrent};
    return calls;
}

}  // namespace vok

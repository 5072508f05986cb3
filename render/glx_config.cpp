/*
 * Finds a GLX framebuffer config, and from it the X visual, that suits a double-buffered RGBA
 * window. ChooseGlxVisual checks the GLX version, lets PickConfig score the configs and returns
 * the visual id of the winner. HasGlx13 has to succeed before PickConfig runs, because the
 * FBConfig calls belong to GLX 1.3. No state is kept between calls, and the visual infos and
 * config list that Xlib allocates are freed here.
 */
#include <string>

#include "context_glx.h"
#include "display_loss.h"
#include "kestrum/errors.h"

namespace vok {

namespace {

// The status of the query is dropped. A value left unwritten reads as 0, which counts as no
// multisampling, depth or stencil, but not as GLX_NONE.
int ConfigValue(Display* display, GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

}  // namespace

bool HasGlx13(Display* display) {
    int errorBase = 0;
    int eventBase = 0;
    int major = 0;
    int minor = 0;
    if (!glXQueryExtension(display, &errorBase, &eventBase)) {
        // A query can also fail because the connection broke, so that is checked before GLX is
        // blamed.
        EndIfConnectionLost(ConnectionNumber(display));
        ReportError(ErrorCode::GlMissing,
                    "the X display has no OpenGL (GLX) support; install Mesa's GLX driver (libglx-mesa0)");
        return false;
    }
    // The minor number only matters for major version 1: 1.2 is refused, while 1.4 and 2.0 pass.
    if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
        EndIfConnectionLost(ConnectionNumber(display));
        ReportError(ErrorCode::GlTooOld, "the X display's GLX " + std::to_string(major) + "." + std::to_string(minor) +
                                             " is older than the GLX 1.3 needed; update the X server's OpenGL driver");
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
    // Below the lowest possible score, so a config that earns 0 points can still win, and a
    // negative value at the end means that none qualified. `best` is then left untouched.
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
        // Each weight exceeds the sum of those after it, so an earlier preference is never
        // outvoted. A config without a caveat but with a 32-bit visual, depth and stencil scores
        // 8; one with a caveat that meets the other three scores 4 + 2 + 1 = 7 and loses. On a tie
        // the config listed first stays.
        if (ConfigValue(display, configs[i], GLX_CONFIG_CAVEAT) == GLX_NONE) score += 8;
        if (visualDepth == 24) score += 4;
        if (ConfigValue(display, configs[i], GLX_DEPTH_SIZE) == 0) score += 2;
        if (ConfigValue(display, configs[i], GLX_STENCIL_SIZE) == 0) score += 1;
        if (score > bestScore) {
            bestScore = score;
            best = configs[i];
        }
    }
    // This frees only the array; the config handle copied to `best` stays valid.
    if (configs != nullptr) XFree(configs);
    return bestScore >= 0;
}

unsigned long ChooseGlxVisual(void* displayHandle, int screen) {
    Display* display = static_cast<Display*>(displayHandle);
    if (!HasGlx13(display)) return 0;
    GLXFBConfig config = nullptr;
    if (!PickConfig(display, screen, 0, config)) {
        EndIfConnectionLost(ConnectionNumber(display));
        ReportError(ErrorCode::GlNoVisual, "the X display offers no double-buffered RGBA OpenGL visual; "
                                           "run the X server with 24-bit colour");
        return 0;
    }
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (visual == nullptr) {
        EndIfConnectionLost(ConnectionNumber(display));
        ReportError(ErrorCode::GlNoVisual, "the X display's OpenGL config has no visual; check the X server's GLX set-up");
        return 0;
    }
    const unsigned long id = visual->visualid;
    XFree(visual);
    return id;
}

}  // namespace vok

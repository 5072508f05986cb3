#include "windows_include.h"
#include <dwmapi.h>


#include "gl_context.h"
#include "kestrum/errors.h"

namespace vok {

namespace {

struct WglContext : GlContext {
    WglContext(HDC deviceContext, HGLRC glContext) : deviceContext(deviceContext), glContext(glContext) {}
    HDC deviceContext = nullptr;
    HGLRC glContext = nullptr;
};

using SwapIntervalFunction = BOOL(WINAPI*)(int interval);

// "wglSwapIntervalEXT" as the last context creation found it; null when the driver has none.
SwapIntervalFunction swapIntervalEntry = nullptr;

// Double-buffered 32-bit RGBA on the window, without depth or stencil.
PIXELFORMATDESCRIPTOR WindowPixelFormat() {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof(format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.iLayerType = PFD_MAIN_PLANE;
    return format;
}

SwapIntervalFunction LookUpSwapInterval() {
    // Extension entry points are only found with a context current.
    const PROC entry = wglGetProcAddress("wglSwapIntervalEXT");
    return reinterpret_cast<SwapIntervalFunction>(reinterpret_cast<void*>(entry));
}

GlContext* CreateWglContext(const NativeWindow& window, bool syncToDisplay) {
    // The window class gives each window a device context of its own: it is never released.
    const HDC deviceContext = GetDC(reinterpret_cast<HWND>(window.window));
    const PIXELFORMATDESCRIPTOR format = WindowPixelFormat();
    const int formatIndex = ChoosePixelFormat(deviceContext, &format);
    if (formatIndex == 0) {
        ReportError(ErrorCode::GlNoVisual, "no double-buffered 32-bit RGBA OpenGL pixel format for the window; "
                                           "install or update the graphics driver");
        return nullptr;
    }
    SetPixelFormat(deviceContext, formatIndex, &format);
    const HGLRC created = wglCreateContext(deviceContext);
    if (created == nullptr) {
        ReportError(ErrorCode::GlContextNotCreated, "cannot create an OpenGL context (Windows error " +
                                                        std::to_string(GetLastError()) +
                                                        "); install or update the graphics driver");
        return nullptr;
    }
    if (!wglMakeCurrent(deviceContext, created)) {
        ReportError(ErrorCode::GlContextNotCurrent, "cannot make the OpenGL context current (Windows error " +
                                                        std::to_string(GetLastError()) +
                                                        "); install or update the graphics driver");
        wglDeleteContext(created);
        return nullptr;
    }
    swapIntervalEntry = LookUpSwapInterval();
    // With display sync on the driver's interval stays; Present waits for the compositor.
    if (swapIntervalEntry != nullptr && !syncToDisplay) swapIntervalEntry(0);
    return new WglContext(deviceContext, created);
}

void DeleteWglContext(GlContext* base) {
    auto* context = static_cast<WglContext*>(base);
    // Deleting the context that is current on this thread also makes no context current.
    wglDeleteContext(context->glContext);
    delete context;
}

void SwapWglBuffers(GlContext* context, bool waitForDisplay) {
    SwapBuffers(static_cast<WglContext*>(context)->deviceContext);
    if (waitForDisplay) DwmFlush();
}

void SetWglSync(GlContext*, bool syncToDisplay) {
    if (swapIntervalEntry != nullptr) swapIntervalEntry(syncToDisplay ? 1 : 0);
}

bool IsWglContextCurrent() { return wglGetCurrentContext() != nullptr; }

}  // namespace

const GlContextCalls& WglContextCalls() {
    static const GlContextCalls calls{CreateWglContext, DeleteWglContext, SwapWglBuffers, SetWglSync, IsWglContextCurrent};
    return calls;
}

}  // namespace vok

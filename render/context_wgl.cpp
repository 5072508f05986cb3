#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <dwmapi.h>

#include <cstdio>

#include "gl_context.h"

namespace vok {

struct GlContext {
    HDC deviceContext = nullptr;
    HGLRC glContext = nullptr;
};

namespace {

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

}  // namespace

GlContext* CreateGlContext(const NativeWindow& window, bool syncToDisplay) {
    // The window class gives each window a device context of its own: it is never released.
    const HDC deviceContext = GetDC(reinterpret_cast<HWND>(window.window));
    const PIXELFORMATDESCRIPTOR format = WindowPixelFormat();
    const int formatIndex = ChoosePixelFormat(deviceContext, &format);
    if (formatIndex == 0) {
        std::fprintf(stderr, "kestrum: no double-buffered 32-bit RGBA OpenGL pixel format for the window\n");
        return nullptr;
    }
    SetPixelFormat(deviceContext, formatIndex, &format);
    const HGLRC created = wglCreateContext(deviceContext);
    if (created == nullptr) {
        std::fprintf(stderr, "kestrum: cannot create an OpenGL context (Windows error %lu)\n", GetLastError());
        return nullptr;
    }
    if (!wglMakeCurrent(deviceContext, created)) {
        std::fprintf(stderr, "kestrum: cannot make the OpenGL context current (Windows error %lu)\n",
                     GetLastError());
        wglDeleteContext(created);
        return nullptr;
    }
    swapIntervalEntry = LookUpSwapInterval();
    // With display sync on the driver's interval stays; Present waits for the compositor.
    if (swapIntervalEntry != nullptr && !syncToDisplay) swapIntervalEntry(0);
    return new GlContext{deviceContext, created};
}

void DeleteGlContext(GlContext* context) {
    // Deleting the context that is current on this thread also makes no context current.
    wglDeleteContext(context->glContext);
    delete context;
}

void SwapGlBuffers(GlContext* context, bool waitForDisplay) {
    SwapBuffers(context->deviceContext);
    if (waitForDisplay) DwmFlush();
}

bool IsGlContextCurrent() { return wglGetCurrentContext() != nullptr; }

}  // namespace vok

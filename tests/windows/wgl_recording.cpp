// The mingw import libraries reach each system function through a pointer named
// __imp_<function>. Defining those pointers here, in an object file, takes precedence
// over the import libraries: the backend under test calls these stand-ins instead.
#include "wgl_recording.h"

#include <dwmapi.h>

namespace vok::testing {

namespace {

// Answers the backend's window-system calls from one shared record and logs them there as text, in
// call order. A test sets the outcomes through Wgl(), runs the backend, then reads back the calls
// and the current context. The record outlives a single test, so ResetWgl() has to run between
// tests that must not see each other's state.
WglRecording recording;

const HDC kDeviceContext = reinterpret_cast<HDC>(0xDC);
const HGLRC kContext = reinterpret_cast<HGLRC>(0x6C);

void Record(std::string call) { recording.calls.push_back(std::move(call)); }

HDC WINAPI RecordGetDC(HWND window) {
    Record("GetDC " + std::to_string(reinterpret_cast<uintptr_t>(window)));
    return kDeviceContext;
}

int WINAPI RecordChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR* format) {
    Record("ChoosePixelFormat");
    // Copied by value, so a test can inspect the descriptor after the caller's own has gone.
    recording.chosenFormat = *format;
    return recording.pixelFormat;
}

BOOL WINAPI RecordSetPixelFormat(HDC, int format, const PIXELFORMATDESCRIPTOR*) {
    Record("SetPixelFormat " + std::to_string(format));
    return TRUE;
}

HGLRC WINAPI RecordCreateContext(HDC) {
    Record("wglCreateContext");
    return recording.createSucceeds ? kContext : nullptr;
}

BOOL WINAPI RecordMakeCurrent(HDC, HGLRC context) {
    Record(context == nullptr ? "wglMakeCurrent null" : "wglMakeCurrent");
    // A refused call is still logged but leaves the previous context current.
    if (!recording.makeCurrentSucceeds) return FALSE;
    recording.current = context;
    return TRUE;
}

BOOL WINAPI RecordDeleteContext(HGLRC context) {
    Record("wglDeleteContext");
    // Deleting the current context also clears it; deleting another one leaves the current one
    // alone.
    if (recording.current == context) recording.current = nullptr;
    return TRUE;
}

// Not logged, so querying the context adds no entry to the expected call sequence.
HGLRC WINAPI RecordGetCurrentContext() { return recording.current; }

BOOL WINAPI RecordSwapInterval(int interval) {
    Record("wglSwapIntervalEXT " + std::to_string(interval));
    return TRUE;
}

PROC WINAPI RecordGetProcAddress(LPCSTR name) {
    Record(std::string("wglGetProcAddress ") + name);
    // The lookup is logged even when it yields null, as it does for any other name.
    if (!recording.hasSwapInterval || std::string(name) != "wglSwapIntervalEXT") return nullptr;
    return reinterpret_cast<PROC>(reinterpret_cast<void*>(&RecordSwapInterval));
}

BOOL WINAPI RecordSwapBuffers(HDC) {
    Record("SwapBuffers");
    return TRUE;
}

HRESULT WINAPI RecordDwmFlush() {
    Record("DwmFlush");
    return S_OK;
}

}  // namespace

WglRecording& Wgl() { return recording; }
// Assigns into the same object, so references from Wgl() stay valid while the calls empty and
// pixelFormat returns to 7.
void ResetWgl() { recording = WglRecording{}; }

}  // namespace vok::testing

extern "C" {
using namespace vok::testing;
// As void*, these pointers carry no signature for the compiler to check, so each function must
// match the system's parameters and calling convention by hand.
void* __imp_GetDC = reinterpret_cast<void*>(&RecordGetDC);
void* __imp_ChoosePixelFormat = reinterpret_cast<void*>(&RecordChoosePixelFormat);
void* __imp_SetPixelFormat = reinterpret_cast<void*>(&RecordSetPixelFormat);
void* __imp_wglCreateContext = reinterpret_cast<void*>(&RecordCreateContext);
void* __imp_wglMakeCurrent = reinterpret_cast<void*>(&RecordMakeCurrent);
void* __imp_wglDeleteContext = reinterpret_cast<void*>(&RecordDeleteContext);
void* __imp_wglGetCurrentContext = reinterpret_cast<void*>(&RecordGetCurrentContext);
void* __imp_wglGetProcAddress = reinterpret_cast<void*>(&RecordGetProcAddress);
void* __imp_SwapBuffers = reinterpret_cast<void*>(&RecordSwapBuffers);
void* __imp_DwmFlush = reinterpret_cast<void*>(&RecordDwmFlush);
// dwmapi.h declares DwmFlush without dllimport, so callers name the function itself; the
// library's own would come with a second __imp_DwmFlush.
HRESULT WINAPI DwmFlush() { return RecordDwmFlush(); }
}

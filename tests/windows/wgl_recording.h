#pragma once

#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vok::testing {

// A stand-in for the Win32, WGL and compositor functions that the WGL context backend
// calls, linked into its test only: each call is recorded by name with its arguments.
struct WglRecording {
    std::vector<std::string> calls;
    PIXELFORMATDESCRIPTOR chosenFormat{};  // what ChoosePixelFormat was given
    int pixelFormat = 7;                   // ChoosePixelFormat's result; 0 means none
    bool createSucceeds = true;
    bool makeCurrentSucceeds = true;
    bool hasSwapInterval = true;
    HGLRC current = nullptr;
};

WglRecording& Wgl();
void ResetWgl();

}  // namespace vok::testing

#pragma once

#include <string>
#include <vector>

namespace vok {

struct GlContextCalls;

namespace testing {

// One call of an OpenGL function or of the context backend, with its numeric arguments
// in order (enums and ids as numbers, pointers left out).
struct GlCall {
    std::string name;
    std::vector<double> args;
    friend bool operator==(const GlCall& a, const GlCall& b) { return a.name == b.name && a.args == b.args; }
};

// The stand-in for OpenGL and the context backend that the renderer test links.
struct GlRecording {
    std::vector<GlCall> calls;
    bool createSucceeds = true;
    bool contextCurrent = true;
    unsigned int nextTextureName = 1;
    const void* lastImage = nullptr;  // the pixel pointer of the last glTexImage2D
};

GlRecording& Gl();
// Forgets the calls and restores the defaults.
void ResetGl();

// The context calls for Renderer_OGL10: each is recorded under its name (CreateGlContext,
// DeleteGlContext, SwapGlBuffers) and obeys createSucceeds and contextCurrent.
const GlContextCalls& RecordingContextCalls();

}  // namespace testing
}  // namespace vok

#pragma once

#include <cstdint>
#include <unordered_map>

#include "webgl_frame.h"

namespace vok {

// The page's side of Renderer_WebGL: a WebGL context on the canvas and the textures behind
// the engine's decals. Every operation runs on the page's main thread.
//
// WebGL has no fixed-function pipeline, so one small shader program does what OpenGL 1.0
// does for these draws: the texture sampled at (u / w, v / w), modulated by the
// interpolated point colour; a texture without an image shows the point colours alone.
// WebGL 1 repeats only textures whose sides are powers of two; the others repeat in the
// shader. Wrapping is exact for nearest sampling, which every engine texture uses.
class WebGlPresenter {
public:
    enum class OpenResult : int { Opened = 0, NoCanvas = 1, NoWebGl = 2, ShaderFailed = 3 };

    OpenResult Open(const char* canvasSelector);
    // Deletes the textures and the program; the canvas keeps its last frame.
    void Close();
    void Replay(const WebGlFrame& frame);

private:
    struct Texture {
        unsigned name = 0;
        bool filtered = false;
        bool clamped = true;
        bool hasImage = false;
        bool wrapsInShader = false;
    };

    bool BuildProgram();
    void Execute(const WebGlCommand& command, const WebGlFrame& frame);
    void MakeTexture(const WebGlCommand& command);
    void Filter(const WebGlCommand& command);
    void Upload(const WebGlCommand& command, const WebGlFrame& frame);
    void FreeTexture(uint32_t id);
    void Bind(uint32_t id);
    void Draw(const WebGlCommand& command);

    int context = 0;
    unsigned program = 0;
    unsigned pointBuffer = 0;
    unsigned whiteTexture = 0;
    int wrapUniform = -1;
    std::unordered_map<uint32_t, Texture> textures;
    // The engine's id of the bound texture; 0 for none.
    uint32_t bound = 0;
};

}  // namespace vok

/*
 * Draws recorded frames on the page's canvas with WebGL 1. Open sets up the context, the shader
 * program, one buffer for points and a single white texel, and must succeed before Replay has
 * anything to work with. Replay sends a frame's points to the buffer in one go, then passes the
 * commands to Execute in the order they were recorded. The textures map turns the engine's ids
 * into WebGL names, and the id in bound decides what Upload fills and Draw samples. WebGL state
 * such as the viewport, blending and binding carries over from one frame to the next until a
 * command changes it.
 */
#include "webgl_presenter.h"

#include <emscripten/em_js.h>
#include <emscripten/html5.h>

#include <GLES2/gl2.h>

#include "gl_draw_rules.h"

#include <cstddef>

namespace vok {

namespace {

// Positions already are normalised device coordinates, so w is 1 and z is constant. BuildProgram
// ties the three attribute names to fixed locations by their spelling, so renaming one here means
// renaming it there.
constexpr char kVertexShader[] = R"(
attribute vec2 position;
attribute vec3 texCoord;
attribute vec4 colour;
varying vec3 pointTexCoord;
varying vec4 pointColour;
void main() {
    pointTexCoord = texCoord;
    pointColour = colour;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// Positions carry no w of their own, so the coordinates interpolate linearly across the
// polygon and the division by w per fragment is what OpenGL's projective texture lookup does.
constexpr char kFragmentShader[] = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D image;
uniform bool wrapInShader;
varying vec3 pointTexCoord;
varying vec4 pointColour;
void main() {
    vec2 at = pointTexCoord.xy / pointTexCoord.z;
    if (wrapInShader) at = fract(at);
    gl_FragColor = texture2D(image, at) * pointColour;
}
)";

// Fixed attribute locations, shared by BuildProgram, which assigns them to the shader's names, and
// Replay, which points them at the fields of WebGlPoint.
enum Attribute : GLuint { kPosition = 0, kTexCoord = 1, kColour = 2 };

// A power of two has a single bit set, which subtracting 1 clears: 64 & 63 is 0, while 96 & 95 is
// 64. Zero and negative sizes are ruled out first.
bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Returns 0, which is never a shader's name, when the source does not compile; the failed shader
// is deleted here, so the caller has nothing to release.
GLuint CompileShader(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    glDeleteShader(shader);
    return 0;
}

}  // namespace

// Runs as JavaScript on the calling thread, and only the page's main thread has a document. The
// selector arrives as an address in the program's memory, hence UTF8ToString.
EM_JS(int, KestrumPageHasCanvas, (const char* selector), {
    return document.querySelector(UTF8ToString(selector)) ? 1 : 0;
});

// Module.framesShown counts the frames drawn on the canvas, for the page and its tests.
EM_JS(void, KestrumCountFrameShown, (), {
    Module['framesShown'] = (Module['framesShown'] || 0) + 1;
});

// Reports the first step that fails. The canvas is looked up before a context is asked for, so
// that a page without one is told apart from a browser without WebGL.
WebGlPresenter::OpenResult WebGlPresenter::Open(const char* canvasSelector) {
    if (!KestrumPageHasCanvas(canvasSelector)) return OpenResult::NoCanvas;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    // As the desktop window: opaque, no depth or stencil buffer, no multisampling.
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    // The drawing buffer keeps its frame between the page's tasks: after a ReadBack the
    // rest of the frame is drawn in a later task, and the page may read what it shows.
    attributes.preserveDrawingBuffer = EM_TRUE;
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    context = emscripten_webgl_create_context(canvasSelector, &attributes);
    // A failed creation gives zero or a negative value. Storing 0 marks the presenter as closed,
    // which is what Replay and Close test.
    if (context <= 0) {
        context = 0;
        return OpenResult::NoWebGl;
    }
    emscripten_webgl_make_context_current(context);
    if (!BuildProgram()) return OpenResult::ShaderFailed;
    glGenBuffers(1, &pointBuffer);
    // Texture 0 of OpenGL 1.0 never has an image, so it leaves the point colours as they
    // are: a white texel does the same here.
    glGenTextures(1, &whiteTexture);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter needs mipmaps; without them the texel would count as incomplete
    // and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    bound = 0;
    return OpenResult::Opened;
}

// Compiles and links the one program and leaves it in use for good, so Draw only has to set a
// uniform.
bool WebGlPresenter::BuildProgram() {
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex == 0 || fragment == 0) return false;
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Locations take effect at linking, so they must be bound before glLinkProgram.
    glBindAttribLocation(program, kPosition, "position");
    glBindAttribLocation(program, kTexCoord, "texCoord");
    glBindAttribLocation(program, kColour, "colour");
    glLinkProgram(program);
    // The shaders are only marked for deletion while attached; they go when the program is
    // deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) return false;
    glUseProgram(program);
    // Uniforms are set on the program in use, hence after glUseProgram. The sampler reads texture
    // unit 0, the unit active by default, where all the binding here takes place.
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    wrapUniform = glGetUniformLocation(program, "wrapInShader");
    return true;
}

// Does nothing when no context is open, so it can be called twice. The objects are deleted while
// their context is still current, and the context is destroyed last.
void WebGlPresenter::Close() {
    if (context == 0) return;
    emscripten_webgl_make_context_current(context);
    for (const auto& entry : textures) glDeleteTextures(1, &entry.second.name);
    textures.clear();
    glDeleteTextures(1, &whiteTexture);
    glDeleteBuffers(1, &pointBuffer);
    glDeleteProgram(program);
    whiteTexture = pointBuffer = program = 0;
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(context);
    context = 0;
}

// Ignored while no context is open. The context is made current first, because each GL call goes
// to whichever context is current.
void WebGlPresenter::Replay(const WebGlFrame& frame) {
    if (context == 0) return;
    emscripten_webgl_make_context_current(context);
    // glVertexAttribPointer remembers the buffer bound when it is called, so this binding has to
    // come before the pointers below.
    glBindBuffer(GL_ARRAY_BUFFER, pointBuffer);
    if (!frame.points.empty()) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(frame.points.size() * sizeof(WebGlPoint)), frame.points.data(),
                     GL_STREAM_DRAW);
    }
    const GLsizei stride = sizeof(WebGlPoint);
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kTexCoord);
    glEnableVertexAttribArray(kColour);
    // Offsets into the 24-byte point: the position starts at 0, the texture coordinate at 8 and
    // the colour at 20.
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WebGlPoint, x)));
    glVertexAttribPointer(kTexCoord, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WebGlPoint, u)));
    // GL_TRUE scales the colour bytes to the range 0 to 1, so 255 reaches the shader as 1.0 and
    // 128 as about 0.502.
    glVertexAttribPointer(kColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(WebGlPoint, colour)));
    for (const WebGlCommand& command : frame.commands) Execute(command, frame);
    KestrumCountFrameShown();
}

void WebGlPresenter::Execute(const WebGlCommand& command, const WebGlFrame& frame) {
    switch (command.op) {
    case WebGlOp::Viewport: glViewport(command.x, command.y, command.width, command.height); break;
    case WebGlOp::Clear:
        glClearColor(float(command.colour.r) / 255.0f, float(command.colour.g) / 255.0f,
                     float(command.colour.b) / 255.0f, float(command.colour.a) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (command.flag) glClear(GL_DEPTH_BUFFER_BIT);
        break;
    case WebGlOp::BeginLayers:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case WebGlOp::Blend:
        // A mode without factors leaves the blend function as it was.
        if (const BlendFactors* factors = BlendFactorsFor(int32_t(command.mode)))
            glBlendFunc(factors->source, factors->destination);
        break;
    case WebGlOp::MakeTexture: MakeTexture(command); break;
    case WebGlOp::Filter: Filter(command); break;
    case WebGlOp::Upload: Upload(command, frame); break;
    case WebGlOp::FreeTexture: FreeTexture(command.texture); break;
    case WebGlOp::UseTexture: Bind(command.texture); break;
    case WebGlOp::Draw: Draw(command); break;
    case WebGlOp::ReadBack:
        // Blocks until the commands before it are drawn, then writes width * height * 4 bytes, so
        // the destination must be that large and stay valid until the frame is replayed.
        glReadPixels(0, 0, command.width, command.height, GL_RGBA, GL_UNSIGNED_BYTE, command.destination);
        break;
    }
}

void WebGlPresenter::MakeTexture(const WebGlCommand& command) {
    Texture texture;
    glGenTextures(1, &texture.name);
    texture.filtered = command.flag;
    texture.clamped = command.clamped;
    // Stored before Bind, which looks the id up in the map and would otherwise bind the white
    // texel, sending the parameters below to it.
    textures[command.texture] = texture;
    // As glGenTextures and glBindTexture do there, the new texture stays bound.
    Bind(command.texture);
    const GLint filter = texture.filtered ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // Clamps for now even if the texture is to repeat: whether WebGL can repeat it depends on the
    // size, which Upload learns.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// As glBindTexture and glTexParameteri do there, the texture stays bound.
void WebGlPresenter::Filter(const WebGlCommand& command) {
    // An unknown id changes nothing, not even the binding.
    const auto found = textures.find(command.texture);
    if (found == textures.end()) return;
    found->second.filtered = command.flag;
    Bind(command.texture);
    const GLint filter = command.flag ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// Fills the bound texture, not one named by the command, so a UseTexture or another binding
// command has to come first.
void WebGlPresenter::Upload(const WebGlCommand& command, const WebGlFrame& frame) {
    const auto found = textures.find(bound);
    // The byte count must match the size exactly, 64 x 32 needing 8192 bytes; otherwise the old
    // image stays. The product is taken in 64 bits so that large sides cannot wrap round to a
    // matching count.
    if (found == textures.end() || command.width <= 0 || command.height <= 0 ||
        uint64_t(command.width) * uint64_t(command.height) * 4 != command.count)
        return;
    Texture& texture = found->second;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, command.width, command.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 frame.pixels.data() + command.first);
    texture.hasImage = true;
    // Clamping to [0, 1] samples the edge texels there, as clamping to the edge does.
    const bool repeatsInWebGl = !texture.clamped && IsPowerOfTwo(command.width) && IsPowerOfTwo(command.height);
    // Worked out anew for each image, as the size may change. An unclamped 64 x 32 image uses
    // GL_REPEAT, an unclamped 100 x 64 one clamps in WebGL and wraps with fract in the shader, and
    // a clamped one does neither.
    texture.wrapsInShader = !texture.clamped && !repeatsInWebGl;
    const GLint wrap = repeatsInWebGl ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void WebGlPresenter::FreeTexture(uint32_t id) {
    const auto found = textures.find(id);
    if (found == textures.end()) return;
    glDeleteTextures(1, &found->second.name);
    textures.erase(found);
    // Deleting the bound texture binds none.
    if (bound == id) Bind(0);
}

// Records the id even when the map has no such texture. The white texel is then bound, Upload
// ignores its data and Draw shows the point colours.
void WebGlPresenter::Bind(uint32_t id) {
    bound = id;
    const auto found = textures.find(id);
    glBindTexture(GL_TEXTURE_2D, found != textures.end() ? found->second.name : whiteTexture);
}

void WebGlPresenter::Draw(const WebGlCommand& command) {
    const auto found = textures.find(bound);
    const bool textured = found != textures.end() && found->second.hasImage;
    // A texture that never received an image is incomplete: OpenGL 1.0 then draws with the
    // point colours alone.
    if (!textured) glBindTexture(GL_TEXTURE_2D, whiteTexture);
    // Set for each draw, since a uniform keeps the value the previous draw gave it.
    glUniform1i(wrapUniform, textured && found->second.wrapsInShader ? 1 : 0);
    // The range counts points in the buffer that Replay filled, not bytes.
    if (command.count > 0) glDrawArrays(command.mode, GLint(command.first), GLsizei(command.count));
    // Puts the engine's texture back. Otherwise the next Upload would find it through bound but
    // write its image over the white texel.
    if (!textured && found != textures.end()) glBindTexture(GL_TEXTURE_2D, found->second.name);
}

}  // namespace vok

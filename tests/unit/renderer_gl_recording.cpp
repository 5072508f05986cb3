/*
 * Takes the place of the OpenGL functions and the context backend at link time: each call is
 * appended with its numeric arguments to one shared recording, and nothing is drawn. A test resets
 * the recording, drives the renderer and then compares the calls in order. The flags in the same
 * recording steer the backend, so a test can make context creation fail or report that no context
 * is current. The recording is a single unguarded object, so calls must come from one thread at a
 * time.
 */
#include "renderer_gl_recording.h"

#include <utility>

#include <GL/gl.h>

#include "gl_context.h"

namespace vok::testing {

// Built on first use and shared by the backend and the OpenGL functions below, so their calls land
// in one list in the order they were made.
GlRecording& Gl() {
    static GlRecording recording;
    return recording;
}

// Assigns over the one recording, which also starts texture names at 1 again and drops the last
// image pointer.
void ResetGl() { Gl() = GlRecording{}; }

namespace {

// Arguments are kept as double, which holds 32-bit integers and float values exactly, so tests can
// compare with == and need no tolerance.
void Record(const char* name, std::vector<double> args) { Gl().calls.push_back({name, std::move(args)}); }

// The attempt is recorded before the success flag is read, so a failed creation still appears in
// the list. On success the caller owns the context and gives it back through DeleteGlContext.
GlContext* CreateGlContext(const NativeWindow& window, bool syncToDisplay) {
    Record("CreateGlContext", {double(window.window), syncToDisplay ? 1.0 : 0.0});
    if (!Gl().createSucceeds) return nullptr;
    return new GlContext;
}

void DeleteGlContext(GlContext* context) {
    Record("DeleteGlContext", {});
    delete context;
}

void SwapGlBuffers(GlContext*, bool waitForDisplay) { Record("SwapGlBuffers", {waitForDisplay ? 1.0 : 0.0}); }
void SetGlSync(GlContext*, bool syncToDisplay) { Record("SetGlSync", {syncToDisplay ? 1.0 : 0.0}); }

// Not recorded: a query changes nothing, and listing it would tie the tests to how often the
// renderer asks.
bool IsGlContextCurrent() { return Gl().contextCurrent; }

}  // namespace

// The table is a static, so a renderer may keep the returned reference for its whole life.
const GlContextCalls& RecordingContextCalls() {
    static const GlContextCalls calls{CreateGlContext, DeleteGlContext, SwapGlBuffers, SetGlSync, IsGlContextCurrent};
    return calls;
}

}  // namespace vok::testing

using vok::testing::Record;

extern "C" {

// From here on the functions have OpenGL's own names and C linkage, so the renderer's ordinary
// calls resolve to them without any change to the renderer.
void glEnable(GLenum cap) { Record("glEnable", {double(cap)}); }
void glHint(GLenum target, GLenum mode) { Record("glHint", {double(target), double(mode)}); }
void glBlendFunc(GLenum source, GLenum destination) { Record("glBlendFunc", {double(source), double(destination)}); }
void glBegin(GLenum mode) { Record("glBegin", {double(mode)}); }
void glEnd() { Record("glEnd", {}); }
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { Record("glColor4ub", {double(r), double(g), double(b), double(a)}); }
void glTexCoord2f(GLfloat s, GLfloat t) { Record("glTexCoord2f", {s, t}); }
void glTexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) { Record("glTexCoord4f", {s, t, r, q}); }
void glVertex2f(GLfloat x, GLfloat y) { Record("glVertex2f", {x, y}); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { Record("glVertex3f", {x, y, z}); }
void glBindTexture(GLenum target, GLuint texture) { Record("glBindTexture", {double(target), double(texture)}); }
// Hands out consecutive names starting at 1, as 0 is OpenGL's name for no texture. After a reset
// the first two textures are therefore 1 and 2.
void glGenTextures(GLsizei n, GLuint* textures) {
    Record("glGenTextures", {double(n)});
    for (GLsizei i = 0; i < n; ++i) textures[i] = vok::testing::Gl().nextTextureName++;
}
void glDeleteTextures(GLsizei n, const GLuint* textures) {
    // The count comes first, then each name: deleting texture 5 is recorded as {1, 5}.
    std::vector<double> args{double(n)};
    for (GLsizei i = 0; i < n; ++i) args.push_back(textures[i]);
    Record("glDeleteTextures", args);
}
void glTexParameteri(GLenum target, GLenum name, GLint value) {
    Record("glTexParameteri", {double(target), double(name), double(value)});
}
void glTexEnvf(GLenum target, GLenum name, GLfloat value) { Record("glTexEnvf", {double(target), double(name), value}); }
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
    Record("glTexImage2D", {double(target), double(level), double(internalFormat), double(width), double(height),
                            double(border), double(format), double(type)});
    // The pointer has no place among numeric arguments, so it is kept apart. Only the address is
    // stored; it must not be read after the surface is gone.
    vok::testing::Gl().lastImage = pixels;
}
// The output buffer is left untouched, so a caller finds in it whatever it held before.
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void*) {
    Record("glReadPixels", {double(x), double(y), double(width), double(height), double(format), double(type)});
}
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    Record("glViewport", {double(x), double(y), double(width), double(height)});
}
void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { Record("glClearColor", {r, g, b, a}); }
void glClear(GLbitfield mask) { Record("glClear", {double(mask)}); }

}  // extern "C"

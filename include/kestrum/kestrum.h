#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kestrum/engine_state.h"
#include "kestrum/input.h"
#include "kestrum/layer.h"
#include "kestrum/services.h"
#include "kestrum/sound.h"
#include "kestrum/surface.h"
#include "kestrum/types.h"

/// Kestrum, the engine, and its services.
namespace vok {

/// @file
/// The engine: a program's base class, its frame loop, input, drawing, layers and decals,
/// text, the console and screenshots.

/// How the drawing calls store a pixel into the draw target.
enum class PixelMode : int32_t {
    Overwrite = 0,     ///< The colour as it is, alpha included.
    OpaqueOnly = 1,    ///< Only colours with alpha 255; the others leave the pixel alone.
    /// The colour blended over the pixel by its alpha times the blend factor; the result's
    /// alpha is 255, so a sprite with see-through pixels drawn on a see-through target
    /// leaves opaque pixels.
    AlphaBlend = 2,
    UserFunction = 3,  ///< What the pixel function returns.
};

/// A pixel function for PixelMode::UserFunction: the colour to store at (x, y), given the
/// colour drawn (`source`) and the one there (`destination`).
using PixelFunction = std::function<Rgba(int32_t x, int32_t y, Rgba source, Rgba destination)>;

/// How DrawSurface mirrors a sprite: Horizontal swaps its left and right, Vertical its top
/// and bottom.
enum class Flip : int32_t {
    None = 0,        ///< As it is.
    Horizontal = 1,  ///< Left and right swapped.
    Vertical = 2,    ///< Top and bottom swapped.
    Both = 3,        ///< Both: turned half-way round.
};

/// @cond internal
namespace drawing {
class PixelSink;
}
namespace sound {
class Player;
}
/// @endcond

/// Hooks that run around the application's own. The engine never deletes an extension.
class Extension {
public:
    /// Before the application's OnCreate.
    virtual void BeforeCreate() = 0;
    /// After the application's OnCreate.
    virtual void AfterCreate() = 0;
    /// Before each OnFrame; may change `elapsed`. Returning true skips the application's
    /// OnFrame for this frame.
    virtual bool BeforeFrame(float& elapsed) = 0;
    /// After each OnFrame (or its skipped place).
    virtual void AfterFrame(float elapsed) = 0;

protected:
    ~Extension() = default;
};

/// One key of the text-entry table: the text it types without and with Shift.
struct KeyText {
    KeyCode key = KeyCode::None;  ///< The key.
    std::string plain;            ///< What it types.
    std::string shifted;          ///< What it types with Shift held.
};

/// The engine, and the base class of a program: subclass it, override OnCreate and OnFrame
/// (both return false by default, which ends the run: a program that overrides only OnFrame
/// gets no frame and Run fails), set `applicationName` for the window title, then call
/// Configure and Run from main(). Coordinates are canvas pixels unless a comment says
/// otherwise: (0, 0) is the top-left pixel of the canvas, y grows downward.
class Kestrum {
public:
    /// Chooses the backend (KESTRUM_PLATFORM, or the display found) and creates its services.
    Kestrum();
    virtual ~Kestrum();
    Kestrum(const Kestrum&) = delete;
    Kestrum& operator=(const Kestrum&) = delete;

    /// Application hooks, on the engine thread; a false result ends (or, for OnDestroy,
    /// resumes) the frame loop. OnCreate runs once before the first frame: returning false
    /// there makes Run fail. OnFrame's `elapsed` is the time since the previous frame in
    /// seconds (0 while a console that freezes time is open).
    virtual bool OnCreate();
    /// Draws and updates one frame; false ends the run.
    virtual bool OnFrame(float elapsed);
    /// Once the frame loop has ended; false keeps it running.
    virtual bool OnDestroy();
    /// The text of a text entry (StartTextEntry) when Enter ends it.
    virtual void OnTextEntered(std::string& text);
    /// A line typed into the console, when Enter is pressed; the line has already been
    /// echoed on standard output as ">line". Return true to keep it in the console's
    /// history (Up and Down recall it). Write replies into ConsoleStream().
    virtual bool OnConsoleInput(std::string& text);
    /// Every pixel that the engine draws goes through here.
    virtual bool PlotPixel(int32_t x, int32_t y, Rgba colour);
    /// Creates the process-wide image loader, platform and renderer for this build.
    virtual void SetUpServices();

    /// A canvas of canvasWidth x canvasHeight pixels, each shown as pixelWidth x pixelHeight
    /// window pixels, so the window's client area starts at their products. fullScreen: a
    /// borderless window covering the screen instead. syncToDisplay: each Present waits for
    /// the display's next frame (no tearing, frame rate capped to the display's); false
    /// presents as fast as frames are drawn. wholePixels: when the window is resized, the
    /// canvas is scaled by whole numbers only (sharp pixels, with black borders); false
    /// fills the window as far as the aspect ratio allows. resizable: the user may resize
    /// the window (the view is letterboxed into whatever size it gets); false keeps its
    /// client area at the size the program chose (SetWindowScale still changes it). Fails on
    /// a size below 1 or a client area beyond 32-bit sizes. Call it before Run.
    Status Configure(int32_t canvasWidth, int32_t canvasHeight, int32_t pixelWidth, int32_t pixelHeight,
                     bool fullScreen, bool syncToDisplay, bool wholePixels, bool resizable = true);
    /// Opens the window, runs the engine thread and the event loop on the calling thread;
    /// returns after the engine thread has ended. Fails (after reporting why) without a
    /// backend, without a successful Configure, when the window or graphics cannot start,
    /// or when OnCreate returns false.
    Status Run();
    /// Asks the frame loop to end after the current frame (any thread).
    void RequestStop();
    /// True once a stop has been requested (the window closed), and whenever no run is going on.
    bool StopRequested() const;
    /// Adds hooks around OnCreate and OnFrame; call it before Run.
    void AddExtension(Extension* extension);

    /// Feed operations, called by the platform on the window's thread. Pointer positions and
    /// window sizes are in window pixels (client area, top-left origin); a wheel notch is 120.
    ///@{
    void FeedKey(KeyCode key, bool down);
    void FeedMouseButton(int32_t button, bool down);
    void FeedPointerMove(int32_t x, int32_t y);
    void FeedPointerLeave();
    void FeedWheel(int32_t delta);
    void FeedWindowFocus(bool focused);
    /// Whether the window now covers its screen, as the window system reports it.
    void FeedFullScreen(bool fullScreen);
    /// Relative motion of a locked pointer, in window pixels.
    void FeedPointerDelta(int32_t dx, int32_t dy);
    /// Whether the pointer is now locked, as the window system reports it.
    void FeedPointerLock(bool locked);
    /// Characters typed, UTF-8, as the keyboard's layout and compose sequences make them;
    /// control characters are left out. A platform that reports text replaces the engine's
    /// own table of keys and their characters, which serves the others.
    void FeedText(const std::string& utf8);
    ///@}
    /// Reports every key and button as released, for a window that lost the focus while
    /// they were held: their releases go to another window.
    void ReleaseAllInputs();
    /// The client area's new size: the view is letterboxed into it.
    void ApplyWindowSize(int32_t width, int32_t height);

    /// Window control, from any thread. While the program runs, a change reaches the window
    /// at the start of the next frame; before Run it changes what the window opens with.
    ///
    /// The window's title, UTF-8. Once a program has set one, the engine no longer writes
    /// its own (the program's name with the frame rate).
    void SetWindowTitle(const std::string& title);
    /// The title that SetWindowTitle set last; empty before it.
    std::string WindowTitle() const;
    /// True: the window covers its screen, without a frame; false: a window again, at the
    /// size it had. The window system decides, and may take a few frames: IsFullscreen
    /// says what it did, and the view is letterboxed into the size the window got.
    void SetFullscreen(bool fullScreen);
    /// True while the window covers its screen, as the window system last reported; before
    /// Run, whether the window opens so.
    bool IsFullscreen() const;
    /// Shows each canvas pixel as pixelWidth x pixelHeight window pixels from now on: the
    /// window's client area becomes the canvas's size times these, the canvas stays as it
    /// is. A window in full screen keeps covering the screen. Fails, changing nothing, on a
    /// size below 1 or a client area beyond 32-bit sizes.
    Status SetWindowScale(int32_t pixelWidth, int32_t pixelHeight);
    /// The window pixels per canvas pixel that Configure or SetWindowScale set last.
    Int2 PixelScale() const;
    /// Display sync (Configure's syncToDisplay) on or off, from the next frame on.
    void SetVSync(bool syncToDisplay);
    /// Shows or hides the pointer while it is over the window (shown by default).
    void ShowPointer(bool shown);
    /// Locks the pointer, for mouse look: hidden and held in the window, it moves without
    /// end, PointerDelta gives its motion, and PointerPosition stays where it was. False
    /// lets it go. The window system may refuse (a browser grants a lock only after the
    /// user clicked the page): IsPointerLocked says whether it is locked.
    void SetPointerLock(bool locked);
    /// True while the pointer is locked, as the window system last reported.
    bool IsPointerLocked() const;

    /// Frame pacing. SetFrameRateLimit(hz): at most `hz` frames a second, on a steady grid of
    /// 1 / hz seconds (a frame woken late is followed by one sooner); the engine thread
    /// sleeps between frames, so an idle program costs almost no processor time. 0 (the
    /// default), a negative or a non-finite value: no limit, frames as fast as the platform
    /// shows them. From any thread; works with or without display sync.
    void SetFrameRateLimit(float hz);
    /// The limit SetFrameRateLimit set; 0 for none.
    float FrameRateLimit() const;
    /// SetFixedTimeStep(seconds): OnFrame gets exactly `seconds` as its elapsed time, and runs
    /// once for each whole step of real time that has passed: not at all until a step is
    /// complete (the frame waits for it), several times in a frame that came late, at most
    /// four (the time beyond them is dropped, so a stalled program does not spiral). The
    /// input states are those of the frame; its later steps see no key or button go down
    /// or up again, and no wheel movement. 0 (the default), a negative or a non-finite
    /// value: OnFrame once a frame with the real elapsed time. A console that freezes time
    /// still gives one OnFrame with 0. From any thread.
    void SetFixedTimeStep(float seconds);
    /// The step SetFixedTimeStep set; 0 for none.
    float FixedTimeStep() const;

    /// Short presses. Key and button states are read once a frame, from the levels at the
    /// frame's start. By default a key pressed and released between two frames leaves no
    /// trace (a program that only reads levels, such as a walking camera, sees nothing it
    /// should act on). With KeepShortPresses(true), such a press reads as wentDown (and
    /// isDown) in the next frame and as wentUp in the one after, for keys and mouse buttons
    /// alike, so a quick tap always reaches a game and typed text loses no character.
    /// Several taps between two frames count as one; a held key released and pressed again
    /// between two frames stays held. From any thread; off until a program turns it on.
    void KeepShortPresses(bool keep);
    /// True while short presses are kept (see KeepShortPresses).
    bool KeepsShortPresses() const;

    /// Queries for the frame's hooks. PointerPosition is in canvas pixels, with the view's
    /// letterbox and scale taken out; PointerClientPosition is in window pixels.
    ///@{
    ButtonState KeyState(KeyCode key) const;
    ButtonState MouseButtonState(int32_t button) const;
    Int2 PointerPosition() const;
    Int2 PointerClientPosition() const;
    ///@}
    /// The pointer's movement since the previous frame, in window pixels (x right, y down):
    /// of a locked pointer as of a free one over the window. The later fixed steps of a
    /// frame see none.
    Int2 PointerDelta() const;
    /// The text typed since the previous frame, UTF-8 (empty where the platform reports no
    /// text); the later fixed steps of a frame see none.
    const std::string& TypedText() const;
    /// The wheel's movement since the previous frame: 120 a notch, positive away from the user.
    int32_t WheelDelta() const;
    /// True while the window has the keyboard.
    bool IsWindowFocused() const;
    /// True while the pointer is over the window's client area.
    bool IsPointerOverWindow() const;
    /// The canvas's width in canvas pixels.
    int32_t CanvasWidth() const;
    /// The canvas's height in canvas pixels.
    int32_t CanvasHeight() const;
    /// The number of frames shown in the last whole second.
    uint32_t FramesLastSecond() const;
    /// The view rectangle from the latest ApplyWindowSize; origin and extent from one call.
    void ViewRectangle(Int2& origin, Int2& extent) const;
    /// The window's client area in window pixels, as the current frame draws it; engine
    /// thread only.
    Int2 WindowSize() const;

    /// Drawing into the draw target (DrawTarget: layer 0's surface, the canvas, unless
    /// SetDrawTarget chose another), in its pixels, clipped to its own size. Sizes below 1
    /// draw nothing. Every pixel goes through PlotPixel and the pixel mode.
    void FillRectangle(int32_t x, int32_t y, int32_t w, int32_t h, Rgba colour);
    /// The triangle's pixels: those whose centres lie inside it, as the canvas fills them.
    void FillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, Rgba colour);
    /// The calls below draw only pixels inside the draw target, each once per call, through
    /// PlotPixel and the pixel mode (or, with the engine's own PlotPixel, by storing what it
    /// would store). Arguments of any size draw the part that lies on the target, or nothing.
    ///
    /// Every pixel of the target.
    void Clear(Rgba colour);
    /// The line from (x1, y1) to (x2, y2), both ends included, the same pixels whichever end
    /// comes first: one pixel per step along the longer axis (8-connected), the one nearest
    /// the true line. Where the line passes exactly half-way between two pixels, the one
    /// with the smaller coordinate is drawn: the upper for a shallow line, the left for a
    /// steep one. A line with equal ends is one pixel.
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgba colour);
    /// The edge pixels of the box that FillRectangle(x, y, w, h) fills; nothing when w or h
    /// is below 1.
    void DrawRectangle(int32_t x, int32_t y, int32_t w, int32_t h, Rgba colour);
    /// The pixels of the three edges as DrawLine draws them, a pixel shared by edges once.
    void DrawTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, Rgba colour);
    /// The midpoint circle about (cx, cy): in each octant one pixel per step along the axis
    /// it runs along, the one whose midpoint with the next lies inside the circle. Radius 0
    /// is the one pixel; a negative radius draws nothing.
    void DrawCircle(int32_t cx, int32_t cy, int32_t radius, Rgba colour);
    /// DrawCircle's outline and every pixel between its ends on each row.
    void FillCircle(int32_t cx, int32_t cy, int32_t radius, Rgba colour);
    /// The sprite with its top-left corner at (x, y), each of its pixels a scale x scale
    /// square, mirrored as `flip` says; a scale below 1 draws nothing. Its pixels go through
    /// the pixel mode as they are: blended by their alpha under AlphaBlend, skipped under
    /// OpaqueOnly unless opaque. A surface drawn onto itself is read as it was before.
    void DrawSurface(int32_t x, int32_t y, const Surface& sprite, int32_t scale = 1, Flip flip = Flip::None);
    /// As DrawSurface, for the w x h region of `sheet` whose top-left pixel is (sx, sy): the
    /// region is scaled and mirrored as a whole, and its cells off the sheet draw nothing.
    void DrawPartialSurface(int32_t x, int32_t y, const Surface& sheet, int32_t sx, int32_t sy, int32_t w, int32_t h,
                            int32_t scale = 1, Flip flip = Flip::None);
    /// The sprite scaled, rotated and placed with sub-pixel precision: its point `origin`
    /// (in sprite pixels from its top-left corner) lands on `position`; about that point
    /// the sprite is scaled by `scale` (a negative component mirrors it) and then turned
    /// by `angle` in radians, a positive angle clockwise on the screen (y grows downward).
    /// Each target pixel (x, y) whose centre (x + 0.5, y + 0.5), mapped back into the
    /// sprite, falls inside it shows the sprite pixel it falls in (nearest sampling, so the
    /// sprite has no holes at any angle); only the target's pixels are visited, however
    /// large the scale. At scale (1, 1) and angle 0 with whole-numbered origin and position
    /// the pixels are DrawSurface's at position - origin, and at quarter turns with whole
    /// scales they are the sprite's exact rotations. Each sprite pixel is multiplied by
    /// `tint` channel by channel, alpha included, as the renderer tints decals: c * t / 255
    /// rounded to nearest, so white leaves it as it is; then it goes through the pixel mode
    /// as DrawSurface's pixels do. A scale with a zero component, or any argument that is
    /// not a finite number, draws nothing. A surface drawn onto itself is read as it was
    /// before.
    void DrawSurfaceTransformed(const Surface& sprite, Float2 position, float angle, Float2 scale, Float2 origin,
                                Rgba tint = Rgba(255, 255, 255, 255));
    /// As DrawSurfaceTransformed, for the sourceSize region of `sheet` whose top-left pixel is
    /// sourcePos: `origin` counts from the region's top-left corner, and cells of the region
    /// that lie off the sheet draw nothing.
    void DrawPartialSurfaceTransformed(const Surface& sheet, Int2 sourcePos, Int2 sourceSize, Float2 position,
                                       float angle, Float2 scale, Float2 origin, Rgba tint = Rgba(255, 255, 255, 255));
    /// Text in the built-in 8 x 8 font, drawn into the target: each set glyph pixel is a
    /// scale x scale square of `colour`, the rest is left as it was. (x, y) is the first
    /// character's top-left corner; every character advances 8 x scale pixels, and '\n'
    /// starts a new line 8 x scale pixels lower. The text is UTF-8: control codes (tab
    /// too) draw the font's blank cell; characters beyond 126, and each byte that starts no
    /// UTF-8 character, draw its replacement block (the glyph of code 127), one cell each.
    /// A scale below 1 draws nothing.
    void DrawString(int32_t x, int32_t y, const std::string& text, Rgba colour, int32_t scale = 1);
    /// The box that DrawString covers with `text`: the longest line's width by the number
    /// of lines (a final '\n' counts its empty line); (0, 0) for an empty text or a scale
    /// below 1. Sizes past 2^31 - 1 saturate.
    static Int2 TextSize(const std::string& text, int32_t scale = 1);
    /// How the drawing calls store pixels, from now on.
    void SetPixelMode(PixelMode mode);
    /// Multiplies each colour's alpha under PixelMode::AlphaBlend: 0 to 1.
    void SetPixelBlendFactor(float factor);
    /// The function that PixelMode::UserFunction calls for every pixel.
    void SetPixelFunction(PixelFunction function);
    /// Makes `target` the surface that every drawing call (PlotPixel, the shapes, text,
    /// DrawSurface and the transformed sprites, Clear) writes into from now on, clipped to
    /// its own size; null goes back to layer 0's surface (the canvas), the default, which
    /// SetActiveLayer does not change (it chooses where decals go). A call that
    /// writes into a surface raises its Surface::revision (once, not per pixel), so a decal
    /// made from it is uploaded again before it is next drawn. The engine keeps only the pointer: a
    /// program that destroys the target while it is set must first set another (or null);
    /// drawing into a destroyed target is undefined. The engine's start (before the first
    /// frame) sets the canvas, and while the console is shown each frame ends with the
    /// canvas as the target and layer 0 active again.
    void SetDrawTarget(Surface* target);
    /// The surface the drawing calls write into now; null before Run has made layer 0 (and
    /// no target was set), when drawing draws nothing.
    Surface* DrawTarget() const;

    /// Layers and the decal queue. Layer 0 is the canvas; AddLayer's sizes are in pixels.
    /// Queued decals are drawn by the renderer after the layer's image, this frame only.
    /// Their positions and sizes are in canvas pixels (the renderer maps them to the view);
    /// `scale` multiplies the source region's size; sourcePos and sourceSize are in pixels
    /// of the decal's surface.
    ///
    /// AddLayer adds a hidden layer of width x height pixels behind the others and returns
    /// its index: a higher index is further back.
    std::size_t AddLayer(int32_t width, int32_t height);
    /// The layer at `index`, or null. A program that changes its surface directly sets its
    /// uploadPending.
    Layer* GetLayer(std::size_t index);
    /// The layer that queued decals go to.
    void SetActiveLayer(uint8_t index);
    /// The blend mode of the decals queued from now on.
    void SetDecalBlendMode(BlendMode mode);
    /// The polygon kind of the decals queued from now on.
    void SetDecalPolygonKind(PolygonKind kind);
    /// Queues the sourceSize region of `decal` at sourcePos, drawn with its top-left corner
    /// at `position`, `scale` times its size, every pixel multiplied by `tint`.
    void QueueDecalRegion(Float2 position, Decal* decal, Float2 sourcePos, Float2 sourceSize, Float2 scale,
                          Rgba tint);
    /// Queues a quad with a colour per corner, textured by nothing (texCoords unused).
    void QueueColouredQuad(const std::array<Float2, 4>& corners, const std::array<Float2, 4>& texCoords,
                           const std::array<Rgba, 4>& colours);
    /// Queues the whole of `decal` with its top-left corner at `position`, `scale` times its
    /// size, every pixel multiplied by `tint`: QueueDecalRegion over the whole surface.
    void QueueDecal(Float2 position, Decal* decal, Float2 scale, Rgba tint);
    /// Queues the whole of `decal` scaled by `scale` (a negative scale mirrors), then turned
    /// by `angle` radians, clockwise on the screen, about its point `origin` (in its pixels),
    /// which lands on `position`. A non-finite argument queues nothing.
    void QueueRotatedDecal(Float2 position, Decal* decal, float angle, Float2 origin, Float2 scale, Rgba tint);
    /// Queues the whole of `decal` stretched over the quad `corners` (canvas positions of its
    /// top-left, bottom-left, bottom-right and top-right corners), perspective-correct: each
    /// corner gets a w from where the quad's diagonals cross, as a flat picture seen at an
    /// angle. A quad whose diagonals do not cross inside it is mapped without perspective.
    void QueueWarpedDecal(Decal* decal, const std::array<Float2, 4>& corners, Rgba tint);
    /// Queues a rectangle of `colour` at `position`, `size` canvas pixels, in decal space.
    void QueueFilledRect(Float2 position, Float2 size, Rgba colour);
    /// Queues a triangle of `colour` with the three canvas positions as its corners.
    void QueueTriangle(Float2 a, Float2 b, Float2 c, Rgba colour);

    /// Font, text, console and text entry. QueueText draws 8 x 8 glyphs as decals, at a
    /// canvas position, each glyph `scale` times 8 canvas pixels; its text is UTF-8, with
    /// DrawString's replacement block for characters beyond the font.
    void QueueText(Float2 position, const std::string& text, Rgba colour, Float2 scale);
    /// Shows the console over layer 0 and starts text entry on its prompt. `closeKey` closes
    /// it again; a close key held while it opens (a program that opens it on that key) closes
    /// it only after a release and a new press. `freezesTime`: OnFrame gets 0 elapsed while
    /// it is open. Lines written to ConsoleStream() appear in it; typed lines go to
    /// OnConsoleInput and are echoed on standard output. To clear it, write as many empty
    /// lines as it has rows (its text scrolls up).
    void OpenConsole(KeyCode closeKey, bool freezesTime);
    /// True while the console is open.
    bool IsConsoleShown() const;
    /// The console's text: what is written here appears in it at the next frame, wrapped
    /// to its width.
    std::stringstream& ConsoleStream();
    /// Starts typing into a line that begins as `initialText`, the cursor at its end;
    /// Enter ends it and hands the line to OnTextEntered.
    void StartTextEntry(const std::string& initialText);
    /// True while typed keys go into the entry line.
    bool IsTextEntryOn() const;
    /// The entry line as typed so far.
    const std::string& EntryText() const;
    /// The cursor's place in the entry line, in characters (code points), 0 before its first.
    int32_t EntryCursor() const;
    /// The built-in font: 16 x 6 cells of 8 x 8 pixels, characters 32 to 127.
    const SurfaceAndDecal& FontSheet() const;

    /// Screenshots, on the engine thread: the shown layers composed as the renderer draws
    /// them, one image pixel per canvas pixel, written as a PNG file. Decals (text, the
    /// console) and custom-drawn layers are left out.
    Status SaveScreenshot(const std::string& path);
    /// The window's picture as shown, one image pixel per window pixel: the letterbox, the
    /// layers and every decal (text, the console). It is taken once the current frame is
    /// drawn, on the engine thread, then written as a PNG file: "Screenshot saved to PATH"
    /// on standard output, or a ScreenshotNotSaved error. A later call in the same frame
    /// replaces the path.
    void SaveWindowScreenshot(const std::string& path);
    /// Call once per frame: when `key` went down, saves the next free screenshot-NNNN.png in
    /// the working directory and prints its full path on standard output: the canvas, or
    /// with Shift held the window's picture (SaveWindowScreenshot).
    void SaveScreenshotOnKey(KeyCode key = KeyCode::F12);

    /// Sound, mixed at 48 kHz stereo on the sound output's own thread. These calls never
    /// wait for it: each hands a command over and returns, from any thread. The first
    /// PlaySound opens the output that KESTRUM_AUDIO names ("pulse", "alsa", "null",
    /// "file:PATH.wav", ...), or else the first of this build that starts; when it cannot
    /// have that one it says so in one line (SoundOutputFallback) and plays silently.
    ///
    /// A new voice playing a copy of `sound` (so the Sound may change or go away while it
    /// plays), or 0 when it cannot play: no whole frame, channels other than 1 or 2, a rate
    /// outside 1 to 384000 Hz, a speed that is not above 0, or a volume or pan that is not
    /// a finite number. Sounds at other rates and speeds are resampled linearly.
    VoiceId PlaySound(const Sound& sound, const PlayOptions& options = {});
    /// Plays `music` from its start as a stream, on the same terms as PlaySound; `loop`
    /// starts it again at its end. 0 when it cannot play: the file cannot be opened again
    /// (said through ReportError, SoundNotLoaded), or the options cannot play.
    VoiceId PlayMusic(const Music& music, const PlayOptions& options = {});
    /// Fades the voice out within 64 frames (1.3 ms, no click) and ends it; a voice that has
    /// ended is left alone.
    void StopVoice(VoiceId voice);
    /// Fades out and ends every voice.
    void StopAllSounds();
    /// The voice's volume from now on, reached within 64 frames.
    void SetVoiceVolume(VoiceId voice, float volume);
    /// Multiplies the sum of every voice (1 at start), reached within 64 frames; the result
    /// is clamped to -1..1, so a loud sum flattens instead of wrapping round.
    void SetMasterVolume(float volume);

protected:
    /// Shown in the window title with the frame rate; set it in the constructor.
    std::string applicationName = "Undefined";

    /// @cond internal
    /// Engine-thread body and its parts.
    void RunEngineThread();
    bool PrepareEngineThread();
    void StepFrame();
    /// Sleeps until the frame rate limit and the fixed time step let the next frame start.
    void WaitForFrameStart();
    void DeriveInputStates();
    /// Hands the window changes asked for since the last frame to the platform.
    void ApplyWindowRequests();
    /// True once the program has set the window's title.
    bool ProgramTitled() const;
    /// The latched view's corner as the renderer takes it: its lower left, counted from the
    /// client area's lower left. The letterbox splits an odd margin with the extra pixel
    /// below the view, so that the view is exactly where ViewRectangle says.
    Int2 RendererViewOrigin() const;
    void PresentLayers();
    /// Saves the window picture that SaveWindowScreenshot asked for, once the frame's
    /// layers are drawn.
    void TakeWindowScreenshot();
    /// True when this object's PlotPixel is the engine's own (no application override).
    bool PlotsWithOwnPlotPixel();
    /// Where the pixels of one drawing call go (engine/pixel_sink.h), for the target and
    /// pixel mode of now: the one place that asks whether the program overrides PlotPixel.
    /// It raises the target's revision, once for the call.
    drawing::PixelSink Sink();
    /// PlotPixel's store into `target` under the pixel mode, without raising its revision:
    /// the drawing calls' pixels reach it once the call has raised it.
    bool StorePixel(Surface& target, int32_t x, int32_t y, Rgba colour);
    friend class drawing::PixelSink;
    /// The function that a virtual call of PlotPixel reaches for this object, as its vtable
    /// holds it; null where this build's ABI is not known, which keeps every pixel virtual.
    const void* PlotPixelEntry() const;
    /// The row fills of kestrum/row_fills.h reach the sink and the target through it.
    friend struct RowFillAccess;
    void BuildFontSheet();
    void TextEntryStep();
    void ConsoleStep();

    /// The engine's state, one group per concern (kestrum/engine_state.h).
    state::Drawing drawState;
    state::View view;
    state::Input input;
    state::Clock clock;
    state::Layers layers;
    state::Console console;
    state::TextEntry entry;
    state::Window windowControl;
    /// The draw target under the name that programs set it by: drawState.target itself.
    Surface*& targetSurface = drawState.target;
    SurfaceAndDecal fontSheet;
    std::vector<Extension*> extensionList;
    /// Where SaveWindowScreenshot writes at the end of this frame; empty for no picture.
    std::string windowScreenshotPath;
    /// Set when the engine thread could not open graphics or start, or OnCreate ended the
    /// run before its first frame; Run then fails.
    std::atomic<bool> engineThreadFailed{false};
    /// Set by a successful Configure; Run refuses to start without it.
    bool configured = false;
    /// The engine's own PlotPixel entry: member initialisers run while the object is
    /// still only a Kestrum, so its vtable is the engine's.
    const void* ownPlotPixelEntry = PlotPixelEntry();
    /// The mixer, and the sound output once something has played.
    std::unique_ptr<sound::Player> soundPlayer;
    /// @endcond
};

/// Loads a PNG or JPEG file into `out` with this build's image loader, under its limits:
/// NotFound when no file is at `path`, Failed for a damaged, unsupported or too large
/// image, and `out` empty (0 x 0) after any failure. Constructing an engine object sets
/// the loader up; before that this returns Failed.
Status LoadSurface(const std::string& path, Surface& out);

}  // namespace vok

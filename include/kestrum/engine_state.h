#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kestrum/input.h"
#include "kestrum/layer.h"
#include "kestrum/surface.h"
#include "kestrum/types.h"

/// @file
/// The engine's state, one group per concern; internal to the engine and its subclasses.

namespace vok {

/// @cond internal
enum class PixelMode : int32_t;
struct KeyText;

namespace state {

// The canvas, the window's client area and the view letterboxed into it. Configure sets the
// canvas (canvasSizeInverse is always 1 / canvasSize); the window's thread stores the client
// area and the view under Input::lock; the engine thread latches them once a frame, so that
// one frame draws and maps decals with one view throughout.
struct View {
    Int2 canvasSize{256, 240};
    Float2 canvasSizeInverse{1.0f / 256.0f, 1.0f / 240.0f};
    Int2 pixelScale{4, 4};
    bool wholePixels = false;
    bool fullScreen = false;
    bool syncToDisplay = false;
    // Written under Input::lock.
    Int2 clientSize{0, 0};
    Int2 viewOrigin{0, 0};
    Int2 viewExtent{0, 0};
    // Latched for the current frame, with the height of the client area the view was
    // fitted into; engine thread only.
    Int2 frameViewOrigin{0, 0};
    Int2 frameViewExtent{0, 0};
    int32_t frameClientHeight = 0;
    int32_t frameClientWidth = 0;

    // The canvas and its pixel size; the client area starts at their products.
    void SetCanvas(Int2 canvas, Int2 scale);
    // The view's extent in a client area of width x height, letterboxed: whole multiples of
    // the canvas with wholePixels, else as large as the aspect ratio allows.
    Int2 FitExtent(int32_t width, int32_t height) const;
    // The caller holds Input::lock for these three.
    void StoreWindow(Int2 client, Int2 extent);
    Int2 ClientToCanvas(Int2 client) const;
    void Latch();
    // The latched view's corner as the renderer takes it: its lower left, counted from the
    // client area's lower left. The letterbox splits an odd margin with the extra pixel
    // below the view, so that the view is exactly where the engine says it is.
    Int2 RendererOrigin() const;
};

// Keys, mouse buttons, pointer, wheel and focus. The window's thread reports levels
// (atomics), counts presses and reports the pointer (under `lock`); the engine thread
// derives the frame's states from them once a frame in Derive, the only place that writes
// the states: a state goes down once per press seen at a frame. A press and release
// between two frames leaves no trace, unless keepShortPresses: it then reads as down in
// the next frame and up in the one after.
struct Input {
    static constexpr std::size_t kKeys = 256;
    static constexpr std::size_t kMouseButtons = 5;

    // Guards the pending pointer, the client position and the View's window geometry
    // between the window's thread and the engine thread. Held only for a store or a copy,
    // never for a frame.
    mutable std::mutex lock;

    std::array<std::atomic<bool>, kKeys> keyDownNow{};
    std::array<std::atomic<uint32_t>, kKeys> keyPresses{};  // up-to-down changes since Derive took them
    std::array<bool, kKeys> keyDownBefore{};
    std::array<bool, kKeys> keyTapShown{};  // a short press shown as down, to be shown up next
    std::array<ButtonState, kKeys> keyStates{};
    std::array<std::atomic<bool>, kMouseButtons> mouseDownNow{};
    std::array<std::atomic<uint32_t>, kMouseButtons> mousePresses{};
    std::array<bool, kMouseButtons> mouseDownBefore{};
    std::array<bool, kMouseButtons> mouseTapShown{};
    std::array<ButtonState, kMouseButtons> mouseStates{};
    std::atomic<bool> keepShortPresses{false};
    Int2 pointerPos{0, 0};
    int32_t wheelDelta = 0;
    Int2 pointerDelta{0, 0};
    // Under `lock`. The pointer's movement since Derive took it, in window pixels: the
    // moves between reported positions, and the relative motion of a locked pointer.
    Int2 pointerPosPending{0, 0};
    Int2 pointerClientPos{0, 0};
    Int2 pointerDeltaPending{0, 0};
    bool pointerPlaced = false;  // a position has been reported since the last leave
    // Text typed since Derive took it (UTF-8, no control characters), and the frame's; set
    // when the platform reports typed text, which then replaces the key table.
    std::string typedPending;
    std::string typed;
    std::atomic<bool> reportsText{false};
    std::atomic<int32_t> wheelDeltaPending{0};
    std::atomic<bool> windowFocused{false};
    std::atomic<bool> pointerOverWindow{false};

    // The window's thread: levels and movements as the window system reports them.
    void FeedKey(KeyCode key, bool down);
    void FeedMouseButton(int32_t button, bool down);
    void FeedPointerMove(Int2 client, const View& view);
    void FeedPointerLeave();
    void FeedPointerDelta(Int2 delta);
    void FeedText(const std::string& utf8);
    void FeedWheel(int32_t delta);
    void FeedWindowFocus(bool focused);
    void ReleaseAll();

    // The engine thread, once a frame: the key and button states from the levels, the
    // wheel's movement since the last frame, the pointer, and the view latched in `view`.
    void Derive(View& view);
    // Leaves the states held as they are, with no key or button going down or up, and no
    // wheel movement: for the later fixed steps of one frame.
    void ClearTransitions();
    ButtonState Key(KeyCode key) const { return keyStates[static_cast<uint8_t>(key)]; }
    ButtonState MouseButton(int32_t button) const;
    bool WentDown(KeyCode key) const { return Key(key).wentDown; }
};

// The window's settings that a program changes while it runs. Any thread asks, under
// `lock`; the engine thread hands what was asked to the platform once a frame (Take), so
// that the platform hears of it on one thread only. Before a run the settings are the
// configuration that the window opens with, and nothing is pending for them.
// fullScreenNow is what the window system last reported.
struct Window {
    struct Settings {
        std::string title;
        bool fullScreen = false;
        bool resizable = true;
        Int2 clientSize{0, 0};
        bool sync = false;
        bool pointerShown = true;
        bool pointerLocked = false;
    };
    struct Requests {
        bool title = false;
        bool fullScreen = false;
        bool clientSize = false;
        bool sync = false;
        bool pointer = false;
    };

    mutable std::mutex lock;
    Settings settings;
    Requests pending;
    bool titleSet = false;  // the program's title replaces the engine's, with its frame rate
    std::atomic<bool> fullScreenNow{false};
    std::atomic<bool> pointerLockedNow{false};

    // The requests pending now and the settings they ask for; none is pending afterwards.
    Requests Take(Settings& asked);
};

// The frame clock and the frame-rate count, engine thread only. previousTick is the clock at
// the last tick; fpsAccumulator counts the seconds of frames towards the next whole second.
struct Clock {
    // At most this many OnFrame steps in one frame; the time beyond them is dropped.
    static constexpr int kMostStepsPerFrame = 4;

    int64_t previousTick = 0;
    float frameSeconds = 0.0f;
    float fpsAccumulator = 1.0f;
    int32_t framesCounted = 0;
    uint32_t framesLastSecond = 0;
    // Pacing, set from any thread: at most frameRateLimit frames a second (0: no limit),
    // and OnFrame run in steps of fixedStep seconds (0: once a frame, with the real time).
    std::atomic<float> frameRateLimit{0.0f};
    std::atomic<float> fixedStep{0.0f};
    // The tick at which the next frame may start under the limit; 0 before the first.
    int64_t nextFrameDue = 0;
    // Real time not yet run as fixed steps, in seconds.
    double stepSeconds = 0.0;
    // Every frame's elapsed time when 0 or more (KESTRUM_FRAME_SECONDS), so that tests see
    // the same frames however fast the machine is; below 0 the real time.
    float heldFrameSeconds = -1.0f;

    void Start(int64_t now) { previousTick = now; }
    // The seconds since the previous tick; now becomes the previous tick.
    float Tick(int64_t now);
    // Counts a frame that took `seconds`: true when that completes a second, with
    // framesLastSecond then holding its frames.
    bool CountFrame(float seconds);
    // The tick before which the next frame must not start (the limit's grid, and a whole
    // fixed step of time); `now` when it may start at once.
    int64_t FrameStart(int64_t now) const;
    // Moves the limit's grid on for a frame starting at `now`.
    void FrameStarted(int64_t now);
    // Adds a frame's `seconds` and takes the whole fixed steps they complete, at most
    // kMostStepsPerFrame (dropping the time beyond them); returns how many.
    int TakeSteps(float seconds, float step);
};

// The layer stack and the decal state. Decals go to the active layer only while it names a
// layer; blendMode and polygonKind are those of the decals queued from now on.
struct Layers {
    std::vector<Layer> stack;
    uint8_t active = 0;
    BlendMode blendMode = BlendMode::Alpha;
    PolygonKind polygonKind = PolygonKind::Fan;

    std::size_t Add(int32_t width, int32_t height);
    Layer* At(std::size_t index) { return index < stack.size() ? &stack[index] : nullptr; }
    // Queues `draw` on the active layer with the current blend mode and polygon kind.
    void Queue(DecalDraw draw);
    // Layer 0, the canvas, shown and uploaded this frame.
    void RefreshBase();
};

// The console: its text, laid out in rows of its view. Lines written to `stream` are read
// into `lines` each frame it is shown; `cursor` is where the next character goes and always
// lies inside the rows (cursor.y < lines.size() when there are any).
struct Console {
    bool shown = false;
    bool freezesTime = false;
    KeyCode closeKey = KeyCode::F1;
    bool closeArmed = true;  // false while the key held at the opening is still down
    std::stringstream stream;
    Int2 size{0, 0};
    Int2 cursor{0, 0};
    Float2 textScale{1.0f, 2.0f};
    std::vector<std::string> lines;

    void Open(KeyCode key, bool freezes, bool keyHeld);
    // True when the close key closed the console this frame.
    bool CloseOnKey(const ButtonState& key);
    // Rows and columns for the latched view; a change of rows empties the console.
    void Layout(Int2 frameViewExtent, Float2 canvasSizeInverse);
    // Moves what was written to the stream into the lines, wrapping and scrolling.
    void ReadStream();
    // Empties every line and puts the cursor home.
    void Clear();
};

// The line being typed and the console's history. The cursor lies in [0, code points of text] once
// the text has been edited (Edit brings it back first: user code may change the text);
// historyPosition is history.end() or one of its lines.
struct TextEntry {
    bool on = false;
    std::string text;
    int32_t cursor = 0;
    std::vector<KeyText> keyTable;
    std::list<std::string> history;
    std::list<std::string>::iterator historyPosition = history.end();

    void Start(const std::string& initialText);
    // The frame's typing, cursor keys, Backspace, Delete, Up and Down; Enter is the
    // engine's, which hands the line on. The text is UTF-8 and the cursor counts code
    // points. What was typed is the platform's text when it reports some, else what the
    // key table makes of the keys that went down.
    void Edit(const Input& input);
    void Keep(const std::string& line);
};

// How the drawing calls store pixels: into `target`, by `mode` (Overwrite, the zero value,
// until set), alpha times `blendFactor` when blending, through `function` for user functions.
struct Drawing {
    Surface* target = nullptr;
    PixelMode mode{};
    float blendFactor = 1.0f;
    std::function<Rgba(int32_t x, int32_t y, Rgba source, Rgba destination)> function;
};

}  // namespace state
/// @endcond

}  // namespace vok

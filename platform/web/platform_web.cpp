/*
 * Runs the engine's window on a page's canvas, with the page's main thread and the program's
 * threads joined by a queue in shared memory. OpenWindow hands the queue to the page, which writes
 * events into it; EventLoop sleeps until the written count changes, and Handle feeds each event to
 * the engine. Requests the other way, such as the title or the pointer mode, go through the
 * kestrum_web functions. EndThread ends the loop, and EndApplication closes the canvas after it.
 */
#include "platform_web.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <climits>

#include "kestrum/errors.h"
#include "kestrum/kestrum.h"
#include "key_map.h"
#include "renderer_webgl.h"

extern "C" {
// In library_web_window.js; each runs on the page's main thread.
int kestrum_web_open_canvas(const char* selector, vok::WebEventQueue* queue, uint32_t capacity, int32_t width,
                            int32_t height, int fullScreen, int32_t* size);
void kestrum_web_close_canvas();
void kestrum_web_set_title(const char* text);
void kestrum_web_set_full_screen(int fullScreen);
void kestrum_web_set_canvas_size(int32_t width, int32_t height);
void kestrum_web_set_pointer_mode(int shown, int locked);

// For library_web_window.js, on the page's main thread: the engine key of a key event.
EMSCRIPTEN_KEEPALIVE int kestrum_web_key_from_event(const char* code, const char* key) {
    return int(vok::KeyFromBrowserKey(code, key));
}
}

namespace vok {

namespace {

// How long the event loop sleeps at most between looks at the end of the engine thread,
// in case a wake-up came between its look and its wait.
constexpr double kLongestWaitMilliseconds = 50.0;


}  // namespace

Status Platform_Web::StartApplication() {
    // Refused at the start, with a message that names the link option, since the waits in
    // EventLoop would otherwise block the page.
    if (emscripten_is_main_browser_thread()) {
        // The event loop and the engine thread's hand-overs wait, which the page's main
        // thread must never do.
        ReportError(ErrorCode::WindowNotCreated,
                    "Run was called on the page's main thread; link the program with -sPROXY_TO_PTHREAD");
        return Status::Failed;
    }
    // Cleared for each run: a flag left over from an earlier one would make EventLoop return at
    // once.
    threadEnded.store(false);
    return Status::Succeeded;
}

Status Platform_Web::EndApplication() {
    // The flag is set only once OpenWindow has succeeded, so a start that failed closes nothing.
    if (canvasOpen) kestrum_web_close_canvas();
    canvasOpen = false;
    return Status::Succeeded;
}

Status Platform_Web::StartThread() { return Status::Succeeded; }

// The order matters: the device is closed before the flag is set, because EventLoop may return as
// soon as it sees the flag. The wake-up comes last, so that a woken loop finds the flag set.
Status Platform_Web::EndThread() {
    CloseRendererDevice();
    threadEnded.store(true);
    // The loop waits on the written count, so the wake-up goes to that address although the count
    // has not changed.
    emscripten_futex_wake(&queue.written, INT_MAX);
    return Status::Succeeded;
}

Status Platform_Web::OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) {
    return OpenRendererDevice({NativeWindow{}}, fullScreen, syncToDisplay, viewOrigin, viewExtent);
}

Status Platform_Web::OpenWindow(Int2&, Int2& clientSize, bool fullScreen) {
    // Checked before the page is touched: 0 x 600, for example, fails with the size in the
    // message.
    if (clientSize.x <= 0 || clientSize.y <= 0) {
        ReportError(ErrorCode::WindowSizeInvalid, "a canvas cannot be " + std::to_string(clientSize.x) + " x " +
                                                      std::to_string(clientSize.y) + " pixels; check Configure");
        return Status::Failed;
    }
    // Both counts are reset before the page gets the queue; afterwards they would wipe out events
    // already written.
    queue.written.store(0);
    queue.taken.store(0);
    int32_t size[2] = {0, 0};
    if (!kestrum_web_open_canvas(kWebCanvasSelector, &queue, WebEventQueue::kCapacity, clientSize.x, clientSize.y,
                                 fullScreen ? 1 : 0, size)) {
        ReportError(ErrorCode::WindowNotCreated, std::string("the page has no canvas \"") + kWebCanvasSelector +
                                                     "\"; load the program from a page that has one");
        return Status::Failed;
    }
    canvasOpen = true;
    // The caller gets back the size that the page reports, which may differ from the one asked
    // for.
    clientSize = {size[0], size[1]};
    // Typed text comes from the page's key events.
    engineForPlatform->FeedText("");
    return Status::Succeeded;
}

Status Platform_Web::SetTitle(const std::string& text) {
    kestrum_web_set_title(text.c_str());
    return Status::Succeeded;
}

Status Platform_Web::SetFullScreen(bool fullScreen) {
    kestrum_web_set_full_screen(fullScreen ? 1 : 0);
    return Status::Succeeded;
}

Status Platform_Web::SetClientSize(const Int2& clientSize, bool) {
    kestrum_web_set_canvas_size(clientSize.x, clientSize.y);
    return Status::Succeeded;
}

Status Platform_Web::SetSyncToDisplay(bool syncToDisplay) {
    SetRendererSync(syncToDisplay);
    return Status::Succeeded;
}

Status Platform_Web::SetPointerMode(bool shown, bool locked) {
    kestrum_web_set_pointer_mode(shown ? 1 : 0, locked ? 1 : 0);
    return Status::Succeeded;
}

// Both counts only grow, and the slot is the count modulo the capacity. With 5 taken and 8
// written, events 5, 6 and 7 are handled in that order.
Status Platform_Web::EventLoop() {
    uint32_t taken = queue.taken.load();
    while (!threadEnded.load()) {
        const uint32_t written = queue.written.load();
        // Compared for inequality, not order, so the loop still ends correctly when the written
        // count has wrapped past zero.
        for (; taken != written; ++taken) {
            Handle(queue.events[taken % WebEventQueue::kCapacity]);
            // Stored after Handle and for each event, so the count never includes a slot that is
            // still being read.
            queue.taken.store(taken + 1);
        }
        // The wait sleeps only if the written count still equals the value read above. If the page
        // added an event meanwhile, it returns at once, so no event is left lying.
        emscripten_futex_wait(&queue.written, written, kLongestWaitMilliseconds);
    }
    return Status::Succeeded;
}

// Nothing to poll: EventLoop takes the events from the queue itself.
Status Platform_Web::PollSystemEvents() { return Status::Succeeded; }

void Platform_Web::Handle(const WebEvent& event) {
    Kestrum& engine = *engineForPlatform;
    switch (event.type) {
    // The number is cast, not looked up, so it must already be an engine key code, as
    // kestrum_web_key_from_event returns.
    case WebEventType::KeyDown: engine.FeedKey(KeyCode(event.a), true); break;
    case WebEventType::KeyUp: engine.FeedKey(KeyCode(event.a), false); break;
    case WebEventType::ButtonDown: engine.FeedMouseButton(event.a, true); break;
    case WebEventType::ButtonUp: engine.FeedMouseButton(event.a, false); break;
    case WebEventType::PointerMove: engine.FeedPointerMove(event.a, event.b); break;
    case WebEventType::PointerLeave: engine.FeedPointerLeave(); break;
    case WebEventType::Wheel: engine.FeedWheel(event.a); break;
    case WebEventType::Focus: engine.FeedWindowFocus(true); break;
    case WebEventType::Blur:
        // Releases of keys held now go to another element or window.
        engine.ReleaseAllInputs();
        // The held keys are released first, so the engine sees their releases before it hears that
        // the focus is gone.
        engine.FeedWindowFocus(false);
        break;
    case WebEventType::Resize: engine.ApplyWindowSize(event.a, event.b); break;
    case WebEventType::FullScreen: engine.FeedFullScreen(event.a != 0); break;
    case WebEventType::PointerLock: engine.FeedPointerLock(event.a != 0); break;
    case WebEventType::PointerDelta: engine.FeedPointerDelta(event.a, event.b); break;
    // The event carries one code point as a number, which is turned into UTF-8 here: 233 becomes
    // the two bytes of "é".
    case WebEventType::Text: engine.FeedText(Utf8FromCodePoint(uint32_t(event.a))); break;
    }
}

}  // namespace vok

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vok {

// What the page saw, as library_web_window.js writes it.
enum class WebEventType : int32_t {
    KeyDown = 1,       // a: KeyCode
    KeyUp = 2,         // a: KeyCode
    ButtonDown = 3,    // a: MouseButton
    ButtonUp = 4,      // a: MouseButton
    PointerMove = 5,   // a, b: position in canvas pixels from the top-left
    PointerLeave = 6,
    Wheel = 7,         // a: 120 per notch, positive away from the user
    Focus = 8,
    Blur = 9,
    Resize = 10,       // a, b: the canvas's new size in its pixels
    FullScreen = 11,   // a: 1 while the canvas covers the screen, else 0
    PointerLock = 12,  // a: 1 while the pointer is locked to the canvas, else 0
    PointerDelta = 13,  // a, b: a locked pointer's motion in canvas pixels
    Text = 14,          // a: the code point of a typed character
};

struct WebEvent {
    WebEventType type;
    int32_t a;
    int32_t b;
};

// Events from the page's main thread to the thread that runs the event loop, in the
// program's shared memory: the page is the only writer, the event loop the only reader.
// The page drops events while the queue is full. `written` is also the word that the
// event loop waits on; the page wakes it after each event.
struct WebEventQueue {
    static constexpr uint32_t kCapacity = 1024;
    alignas(4) std::atomic<uint32_t> written{0};
    std::atomic<uint32_t> taken{0};
    WebEvent events[kCapacity];
    // Room for a key event's `code` and `key` texts, which the page hands to the key map.
    char code[32];
    char key[32];
};
static_assert(sizeof(WebEvent) == 12 && offsetof(WebEventQueue, events) == 8 &&
                  offsetof(WebEventQueue, code) == 8 + sizeof(WebEvent) * WebEventQueue::kCapacity &&
                  offsetof(WebEventQueue, key) == offsetof(WebEventQueue, code) + 32,
              "library_web_window.js has this layout");

}  // namespace vok

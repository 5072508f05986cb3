#pragma once

// Driving a program's window the way a user does, on any window system: keys, the pointer,
// the wheel, and reading back the pixels it shows. Tests wait for effects, never for a
// time: a key is held until what it should do has shown, a typed string is checked
// character by character, and every wait has a deadline generous enough for a machine
// whose cores are busy with other work.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vok::testing {

// How long a wait for an effect may take before the test gives up: an effect that comes
// at all comes far sooner, even with every core busy.
constexpr std::chrono::milliseconds kEffectDeadline{20000};

// Polls `condition` every `interval` until it holds or `timeout` passes; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kEffectDeadline,
               std::chrono::milliseconds interval = std::chrono::milliseconds(10));

// What a window shows: 0xRRGGBB words, row by row from the top; empty when it could not be read.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;

    bool Empty() const { return rgb.empty(); }
    uint32_t At(int x, int y) const { return rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool operator==(const Picture& other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
    bool operator!=(const Picture& other) const { return !(*this == other); }
    // As a binary PPM, for a look at a failure.
    void WritePpm(const std::string& path) const;
};

class WindowDriver {
public:
    virtual ~WindowDriver() = default;

    // Keys by their X key symbol names ("a", "Up", "F12", "Return", "space"). Each call
    // returns once the window system has taken the event.
    virtual bool Key(const std::string& name, bool down) = 0;
    // The pointer to pixel (x, y) of the window's content.
    virtual bool MovePointer(int x, int y) = 0;
    // Buttons as X numbers them: 1 left, 2 middle, 3 right.
    virtual bool Button(int button, bool down) = 0;
    // One wheel notch, up (away from the user) or down.
    virtual bool WheelNotch(bool up) = 0;
    // The window's content as it is shown now.
    virtual Picture Capture() = 0;
    // The `width` x `height` pixels from (x, y) of the content: quicker to read than all of
    // it, for a wait that must see a change soon after it happens.
    virtual Picture CaptureArea(int x, int y, int width, int height);

    // Holds `keys` down until `effect` holds (or `deadline` passes), then releases them.
    // The engine reads key levels once a frame: a press is only sure to be seen once its
    // effect has shown. True when the effect showed.
    bool HoldUntil(const std::vector<std::string>& keys, const std::function<bool()>& effect,
                   std::chrono::milliseconds deadline = kEffectDeadline);

    // Presses `key` until `effect` holds (or `deadline` passes), for a key pressed again
    // when nothing shows whether the engine saw its last release: each hold lasts until the
    // effect shows or for a `patience` that doubles each time, then the key comes up and
    // goes down again. Only for keys whose effect may happen more than once.
    bool PressUntil(const std::string& key, const std::function<bool()>& effect,
                    std::chrono::milliseconds deadline = kEffectDeadline,
                    std::chrono::milliseconds patience = std::chrono::milliseconds(500));

    // Types `text` one character at a time: each key is held until `shows(typed so far)`
    // holds, then released, and `releaseSeen` is awaited before the next key, so that a
    // letter typed twice is pressed twice as the engine sees it. Letters, digits and the
    // space only. True when every character showed; `typed` then equals `text`.
    bool TypeChecked(const std::string& text, const std::function<bool(const std::string&)>& shows,
                     const std::function<bool()>& releaseSeen, std::string* typed = nullptr,
                     std::chrono::milliseconds deadline = kEffectDeadline);

    // Waits until the picture differs from `before`; true when it did.
    bool WaitForChange(const Picture& before, std::chrono::milliseconds deadline = kEffectDeadline);

    // Waits until the picture has changed `count` times: on a picture that moves by itself,
    // proof that that many frames were drawn.
    bool WaitForFrames(int count, std::chrono::milliseconds deadline = kEffectDeadline);

    // The picture once every capture over `still` agreed and `accept` takes it (any, by
    // default): the frames have stopped changing. `still` must span a few frames, which
    // come slower on a busy machine; a compositor may show a frame later still. The last
    // capture when none settled in time.
    Picture Settled(const std::function<bool(const Picture&)>& accept = nullptr,
                    std::chrono::milliseconds still = std::chrono::milliseconds(500),
                    std::chrono::milliseconds deadline = kEffectDeadline);
};

}  // namespace vok::testing

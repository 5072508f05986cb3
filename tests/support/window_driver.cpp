/*
 * Builds patient user actions and picture waits on the few primitives that a concrete driver
 * supplies: Key and Capture. Nearly everything here rests on WaitUntil, which polls a condition
 * against a steady clock. HoldUntil adds key presses to it, and PressUntil and TypeChecked are
 * built on HoldUntil, while the picture waits compare successive captures.
 */
#include "window_driver.h"

#include <algorithm>
#include <fstream>
#include <thread>

namespace vok::testing {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kLookAgain{20};

// The key symbol name of a character that TypeChecked types.
std::string KeyName(char c) { return c == ' ' ? "space" : std::string(1, c); }

}  // namespace

// The condition is tested at least once, even when the timeout is zero or negative, as it can be
// when a caller passes on what is left of its own deadline.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval) {
    const auto end = Clock::now() + timeout;
    while (!condition()) {
        // One last look, since the effect may have come between the failed test and the clock
        // reading.
        if (Clock::now() >= end) return condition();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

void Picture::WritePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    // The cast to char keeps the low eight bits: 0x123456 is written as 0x12, 0x34, 0x56.
    for (uint32_t p : rgb) out.put(char(p >> 16)).put(char(p >> 8)).put(char(p));
}

Picture WindowDriver::CaptureArea(int x, int y, int width, int height) {
    const Picture all = Capture();
    Picture area;
    // An area that reaches outside the picture gives an empty Picture, not a clipped one.
    if (all.Empty() || x < 0 || y < 0 || x + width > all.width || y + height > all.height) return area;
    area.width = width;
    area.height = height;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) area.rgb.push_back(all.At(column, row));
    return area;
}

bool WindowDriver::HoldUntil(const std::vector<std::string>& keys, const std::function<bool()>& effect,
                             std::chrono::milliseconds deadline) {
    bool pressed = true;
    // Key stands before pressed so that the remaining keys still go down after one has failed.
    for (const std::string& key : keys) pressed = Key(key, true) && pressed;
    const bool seen = pressed && WaitUntil(effect, deadline, kLookAgain);
    // Releases every key, last pressed first, even after a failed press or a timeout, so that none
    // stays down for the next step.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) Key(*key, false);
    return seen;
}

bool WindowDriver::PressUntil(const std::string& key, const std::function<bool()>& effect,
                              std::chrono::milliseconds deadline, std::chrono::milliseconds patience) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // The hold is cut to the time left. With the defaults, holds and pauses of 500, 1000, 2000
        // and 4000 ms use up 15 seconds, so the fifth hold gets at most 5 seconds instead of 8.
        if (HoldUntil({key}, effect, std::min(patience, left))) return true;
        if (Clock::now() >= end) return effect();
        // Up for as long as it was down: the engine sees the key come up before it goes down.
        WaitUntil(effect, patience, kLookAgain);
        if (effect()) return true;
        patience *= 2;
    }
}

bool WindowDriver::TypeChecked(const std::string& text, const std::function<bool(const std::string&)>& shows,
                               const std::function<bool()>& releaseSeen, std::string* typed,
                               std::chrono::milliseconds deadline) {
    std::string sofar;
    for (char c : text) {
        const std::string next = sofar + c;
        // The deadline applies to each wait, not to the whole text, so a long string may take many
        // times as long.
        if (!HoldUntil({KeyName(c)}, [&] { return shows(next); }, deadline)) break;
        // Advanced before the release is awaited, so typed includes a character that showed even
        // if its release was not seen.
        sofar = next;
        if (!WaitUntil(releaseSeen, deadline, kLookAgain)) break;
    }
    if (typed != nullptr) *typed = sofar;
    return sofar == text;
}

bool WindowDriver::WaitForChange(const Picture& before, std::chrono::milliseconds deadline) {
    return WaitUntil(
        [&] {
            const Picture now = Capture();
            return !now.Empty() && now != before;
        },
        deadline, kLookAgain);
}

bool WindowDriver::WaitForFrames(int count, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    Picture last = Capture();
    for (int changes = 0; changes < count; ++changes) {
        Picture now;
        const bool changed = WaitUntil(
            [&] {
                now = Capture();
                // Frames that fall between two looks count as one change, so the count is a lower
                // bound on the frames drawn.
                return !now.Empty() && now != last;
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()), kLookAgain);
        if (!changed) return false;
        last = std::move(now);
    }
    return true;
}

Picture WindowDriver::Settled(const std::function<bool(const Picture&)>& accept, std::chrono::milliseconds still,
                              std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    Picture last = Capture();
    auto since = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(kLookAgain);
        Picture now = Capture();
        // An unreadable, changed or unaccepted picture restarts the still period, so acceptance
        // must hold throughout it and not just at its end.
        if (now.Empty() || now != last || (accept && !accept(now))) since = Clock::now();
        last = std::move(now);
        // On a timeout the last capture may be empty or unaccepted, so callers must check what
        // they get.
        if (Clock::now() - since >= still || Clock::now() >= end) return last;
    }
}

}  // namespace vok::testing

/*
 * Runs a mixer against the steady clock: Start calls Open before it launches Loop, and Stop joins
 * the thread before Close, so Close cannot overlap a Consume.
 */
#include "paced_output.h"

#include <chrono>

namespace vok::sound {

bool PacedOutput::Start(Mixer& mixer, std::string& why) {
    if (!Open(why)) return false;
    running.store(true);
    thread = std::thread([this, &mixer] { Loop(mixer); });
    return true;
}

void PacedOutput::Stop() {
    running.store(false);
    if (thread.joinable()) thread.join();
    Close();
}

bool PacedOutput::Open(std::string&) { return true; }
void PacedOutput::Consume(const float*, std::size_t) {}
void PacedOutput::Close() {}

void PacedOutput::Loop(Mixer& mixer) {
    using Clock = std::chrono::steady_clock;
    constexpr auto block = std::chrono::microseconds(1000000 * kBlockFrames / Mixer::kOutputRate);
    std::vector<float> frames(2 * kBlockFrames);
    auto due = Clock::now();
    while (running.load()) {
        mixer.Mix(frames.data(), kBlockFrames);
        Consume(frames.data(), kBlockFrames);
        // Stepping from the old deadline, not from the present, keeps late wakes from adding up: a
        // block due at 20 ms that wakes at 23 leaves the next due at 30.
        due += block;
        const auto now = Clock::now();
        if (now - due > 10 * block) due = now;
        std::this_thread::sleep_until(due);
    }
}

}  // namespace vok::sound

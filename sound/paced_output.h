#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "sound_output.h"

namespace vok::sound {

// An output without a device: a thread of its own mixes a block every 10 ms of wall-clock
// time, so that voices run and end as they would on a device, and hands each block to
// Consume. A thread that falls behind (a busy machine) catches up by at most 100 ms.
class PacedOutput : public AudioOutput {
public:
    static constexpr std::size_t kBlockFrames = Mixer::kOutputRate / 100;

    bool Start(Mixer& mixer, std::string& why) override;
    void Stop() override;

protected:
    // Prepares before the thread starts; false with `why` when it cannot.
    virtual bool Open(std::string& why);
    // Each block, on the output's thread: kBlockFrames stereo frames.
    virtual void Consume(const float* frames, std::size_t count);
    // After the last block.
    virtual void Close();

private:
    void Loop(Mixer& mixer);

    std::atomic<bool> running{false};
    std::thread thread;
};

}  // namespace vok::sound

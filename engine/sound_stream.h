#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrum/sound.h"

namespace vok::sound {

// Decodes a long file block by block, on the stream feeder's thread.
class StreamDecoder {
public:
    virtual ~StreamDecoder() = default;
    virtual uint32_t SampleRate() const = 0;
    virtual uint32_t Channels() const = 0;
    // Up to `frames` frames, interleaved, into `out`: 0 at the end or on damage.
    virtual std::size_t Read(float* out, std::size_t frames) = 0;
    // Back to the first frame; false when it cannot.
    virtual bool Rewind() = 0;
};

// Opens the music file at `path` for decoding, or returns null with `why` (a few words).
// Made by the sound layer.
std::unique_ptr<StreamDecoder> OpenMusicDecoder(const std::string& path, std::string& why);

// Decoded frames on their way from the feeder to one voice: a ring with one writer (the
// feeder's thread, or the caller before the voice starts) and one reader (the mixer's
// thread). A looped stream starts again at its end; another marks its end once the last
// frame is in the ring.
class Stream {
public:
    static constexpr std::size_t kRingFrames = std::size_t(1) << 16;

    Stream(std::unique_ptr<StreamDecoder> decoder, bool loop);
    uint32_t SampleRate() const { return sampleRate; }
    uint32_t Channels() const { return channels; }

    // Writer: decodes into the free part of the ring, at most `frames` (all that fit when 0).
    void Fill(std::size_t frames = 0);

    // Reader: frames ready, frame `i` of them (channels samples), and frames used up.
    std::size_t Ready() const {
        return std::size_t(written.load(std::memory_order_acquire) - read.load(std::memory_order_relaxed));
    }
    const float* Frame(std::size_t i) const {
        return ring.data() + ((read.load(std::memory_order_relaxed) + i) & (kRingFrames - 1)) * channels;
    }
    void Consume(std::size_t frames) { read.store(read.load(std::memory_order_relaxed) + frames, std::memory_order_release); }
    // True once the last frame of a stream that does not loop is in the ring.
    bool Ended() const { return ended.load(std::memory_order_acquire); }
    // The reader has let go of the stream: the feeder drops it.
    void Abandon() { abandoned.store(true, std::memory_order_release); }
    bool Abandoned() const { return abandoned.load(std::memory_order_acquire); }
    // Blocks that found the ring empty before its end.
    void CountUnderrun() { underruns.fetch_add(1, std::memory_order_relaxed); }
    uint64_t Underruns() const { return underruns.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<StreamDecoder> decoder;
    const uint32_t sampleRate;
    const uint32_t channels;
    const bool loop;
    std::vector<float> ring;
    std::vector<float> block;
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> read{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> abandoned{false};
    std::atomic<uint64_t> underruns{0};
    bool framesSinceRewind = false;
};

// A thread that keeps the rings of playing streams full, waking every 20 ms and when a
// stream is added: a ring holds 1.36 s at 48 kHz, so a busy machine has time to spare.
// Started by the first Add.
class StreamFeeder {
public:
    ~StreamFeeder();
    void Add(std::shared_ptr<Stream> stream);
    // Streams still fed (for tests).
    std::size_t Count();

private:
    void Loop();

    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    bool added = false;  // a stream came since the last round
    std::vector<std::shared_ptr<Stream>> streams;
    std::thread thread;
};

}  // namespace vok::sound

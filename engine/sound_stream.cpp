/*
 * Moves decoded frames from a decoder into each stream's ring, on one thread shared by the streams
 * that are playing. The feeder's loop copies its list, fills those rings without the lock, drops
 * streams that have ended or been abandoned, then sleeps until the next round. The ring needs no
 * lock: the writer advances one counter and the reader the other.
 */
#include "sound_stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vok::sound {

Stream::Stream(std::unique_ptr<StreamDecoder> source, bool loop)
    : decoder(std::move(source)),
      sampleRate(decoder->SampleRate()),
      channels(decoder->Channels()),
      loop(loop),
      ring(kRingFrames * std::max<uint32_t>(channels, 1)) {}

void Stream::Fill(std::size_t frames) {
    std::size_t budget = frames == 0 ? kRingFrames : frames;
    while (budget > 0 && !ended.load(std::memory_order_relaxed)) {
        const uint64_t w = written.load(std::memory_order_relaxed);
        // Both counters only grow, so their difference is the frames waiting. With 70000 written
        // and 10000 read, 60000 wait, room is 5536 and writing starts at 70000 & 65535 = 4464. The
        // acquire matches Consume's release, so a slot is reused only after its reader has left
        // it.
        const std::size_t room = kRingFrames - std::size_t(w - read.load(std::memory_order_acquire));
        if (room == 0) return;
        const std::size_t start = std::size_t(w & (kRingFrames - 1));
        const std::size_t wanted = std::min({room, kRingFrames - start, budget});
        float* at = ring.data() + start * channels;
        const std::size_t got = std::min(decoder->Read(at, wanted), wanted);
        if (got == 0) {
            // A loop starts again, unless a whole pass gave nothing (an empty or damaged
            // file would otherwise spin here).
            if (loop && framesSinceRewind && decoder->Rewind()) {
                framesSinceRewind = false;
                continue;
            }
            ended.store(true, std::memory_order_release);
            return;
        }
        for (std::size_t i = 0; i < got * channels; ++i)
            if (!std::isfinite(at[i])) at[i] = 0.0f;
        framesSinceRewind = true;
        // Stored after the samples are written and cleaned, so the reader never sees a frame
        // before it is ready.
        written.store(w + got, std::memory_order_release);
        budget -= got;
    }
}

StreamFeeder::~StreamFeeder() {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock so that the loop cannot miss it between testing its condition and
        // going to sleep.
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

void StreamFeeder::Add(std::shared_ptr<Stream> stream) {
    std::lock_guard<std::mutex> guard(lock);
    streams.push_back(std::move(stream));
    added = true;
    if (!thread.joinable()) thread = std::thread([this] { Loop(); });
    wake.notify_all();
}

std::size_t StreamFeeder::Count() {
    std::lock_guard<std::mutex> guard(lock);
    return streams.size();
}

void StreamFeeder::Loop() {
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping) {
        added = false;
        // Decoded outside the lock, so that Add never waits for a decoder.
        std::vector<std::shared_ptr<Stream>> feeding = streams;
        guard.unlock();
        for (const auto& stream : feeding)
            if (!stream->Abandoned()) stream->Fill();
        feeding.clear();
        guard.lock();
        // An ended stream needs no more decoding, even while its ring still holds frames to play.
        streams.erase(std::remove_if(streams.begin(), streams.end(),
                                     [](const auto& stream) { return stream->Abandoned() || stream->Ended(); }),
                      streams.end());
        wake.wait_for(guard, std::chrono::milliseconds(20), [this] { return stopping || added; });
    }
}

}  // namespace vok::sound

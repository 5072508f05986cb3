#include "frame_workers.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

FrameWorkers::FrameWorkers(int wanted) : count(wanted < 1 ? 1 : wanted) {
    threads.reserve(std::size_t(count - 1));
    for (int w = 1; w < count; ++w) threads.emplace_back([this, w] { Serve(w); });
}

namespace {

// How long a worker watches for the next job, or worker 0 for the last worker to finish,
// before sleeping: longer than the gaps between the stages of a frame.
constexpr auto kWatch = std::chrono::microseconds(200);

// Watches until ready() or kWatch has passed; returns ready().
template <typename Ready>
bool Watch(Ready&& ready) {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

}  // namespace

FrameWorkers::~FrameWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        generation.fetch_add(1, std::memory_order_release);
    }
    started.notify_all();
    for (std::thread& t : threads) t.join();
}

void FrameWorkers::RunJob(JobCall call, void* job) {
    if (count == 1) {
        call(job, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        currentCall = call;
        currentJob = job;
        running.store(count - 1, std::memory_order_relaxed);
        generation.fetch_add(1, std::memory_order_release);
    }
    started.notify_all();
    call(job, 0);
    if (!Watch([this] { return running.load(std::memory_order_acquire) == 0; })) {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return running.load(std::memory_order_acquire) == 0; });
    }
    currentCall = nullptr;
    currentJob = nullptr;
}

void FrameWorkers::Serve(int worker) {
    uint64_t seen = 0;
    for (;;) {
        JobCall call = nullptr;
        void* job = nullptr;
        {
            const auto posted = [&] { return generation.load(std::memory_order_acquire) != seen; };
            Watch(posted);
            std::unique_lock<std::mutex> lock(mutex);
            started.wait(lock, posted);
            if (stopping) return;
            seen = generation.load(std::memory_order_relaxed);
            call = currentCall;
            job = currentJob;
        }
        call(job, worker);
        if (running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Through the mutex, so that worker 0 is either still to look or already waiting.
            { std::lock_guard<std::mutex> lock(mutex); }
            finished.notify_one();
        }
    }
}

int FrameWorkers::ChosenCount() {
    constexpr long kMost = 256;
    if (const char* text = std::getenv("KESTRUM_FRAME_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n > 0) return int(std::min(n, kMost));
    }
    // The engine thread and one worker for each further core; 1 when the count is unknown.
    return int(std::clamp(long(std::thread::hardware_concurrency()), 1L, kMost));
}

#include "frame_workers.h"

#include <cstdlib>
#include <string>

FrameWorkers::FrameWorkers(int wanted) : count(wanted < 1 ? 1 : wanted) {
    threads.reserve(std::size_t(count - 1));
    for (int w = 1; w < count; ++w) threads.emplace_back([this, w] { Serve(w); });
}

FrameWorkers::~FrameWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    started.notify_all();
    for (std::thread& t : threads) t.join();
}

void FrameWorkers::Run(const std::function<void(int)>& job) {
    if (count == 1) {
        job(0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = &job;
        running = count - 1;
        ++generation;
    }
    started.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return running == 0; });
    current = nullptr;
}

void FrameWorkers::Serve(int worker) {
    uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            started.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
            job = current;
        }
        (*job)(worker);
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            last = --running == 0;
        }
        if (last) finished.notify_one();
    }
}

int FrameWorkers::ChosenCount() {
    if (const char* text = std::getenv("KESTRUM_FRAME_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n > 0) return n > 256 ? 256 : int(n);
    }
    // One worker until the workers are measured faster on a quiet machine: on a loaded
    // 2-core machine they were not, and their lists add warm-up memory.
    return 1;
}

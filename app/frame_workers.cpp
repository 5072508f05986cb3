#include "frame_workers.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

namespace morvane {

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

FrameWorkers::Choice FrameWorkers::Choose(const char* text, unsigned cores) {
    Choice choice;
    // The engine thread and one worker for each further core; 1 when the count is unknown.
    const int perCore = int(std::clamp(long(cores), 1L, long(kMostWorkers)));
    choice.count = perCore;
    if (text == nullptr) return choice;
    const std::string value = text;
    const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    // Digits beyond the maximum are counted only as far as they exceed it.
    long number = 0;
    for (std::size_t i = 0; digits && i < value.size() && number <= kMostWorkers; ++i)
        number = number * 10 + (value[i] - '0');
    const std::string shown = "KESTRUM_FRAME_THREADS=\"" + value + "\"";
    if (digits && number > kMostWorkers) {
        choice.count = kMostWorkers;
        choice.note = shown + " is more than " + std::to_string(kMostWorkers) + "; using " +
                      std::to_string(kMostWorkers) + " frame workers";
    } else if (digits && number >= 1) {
        choice.count = int(number);
    } else {
        choice.note = shown + " is not a whole number from 1 to " + std::to_string(kMostWorkers) + "; using " + std::to_string(perCore) +
                      " frame workers, one per core";
    }
    return choice;
}

int FrameWorkers::ChosenCount() {
    const Choice choice = Choose(std::getenv("KESTRUM_FRAME_THREADS"), std::thread::hardware_concurrency());
    if (!choice.note.empty()) std::cerr << "viewer: " + choice.note + "\n";
    return choice.count;
}

}  // namespace morvane

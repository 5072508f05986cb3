#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed team that works on one frame's stages together: the calling thread is worker 0
// and Count() - 1 threads, made once, are the rest. A worker that has finished a job
// watches for the next one for a moment (the stages of a frame follow each other closely,
// and waking a sleeping thread takes tens of microseconds), then sleeps on a condition
// variable until there is one: between frames the team sleeps.
class FrameWorkers {
public:
    // `count` below 1 is taken as 1, which makes no threads.
    explicit FrameWorkers(int count);
    ~FrameWorkers();
    FrameWorkers(const FrameWorkers&) = delete;
    FrameWorkers& operator=(const FrameWorkers&) = delete;

    int Count() const { return count; }
    // Calls job(worker) once for every worker 0..Count() - 1 at the same time, worker 0 on
    // this thread, and returns when all have returned. Everything written before the call
    // is seen by every job, and everything the jobs wrote is seen after it.
    void Run(const std::function<void(int worker)>& job);

    // The number of workers a frame uses: KESTRUM_FRAME_THREADS when it holds a positive
    // number, else 1 for now (the workers are opt-in until measured faster).
    static int ChosenCount();

private:
    void Serve(int worker);

    int count;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable started;
    std::condition_variable finished;
    const std::function<void(int)>* current = nullptr;
    // Changed under the mutex, read without it by watching workers.
    std::atomic<uint64_t> generation{0};
    std::atomic<int> running{0};
    bool stopping = false;
};

#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace morvane {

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
    // is seen by every job, and everything the jobs wrote is seen after it. Allocates nothing.
    template <typename Job>
    void Run(Job&& job) {
        using Callable = std::remove_reference_t<Job>;
        RunJob([](void* j, int worker) { (*static_cast<Callable*>(j))(worker); },
               const_cast<void*>(static_cast<const void*>(&job)));
    }

    // The most workers a frame uses. Each stage hands its parts out and gathers them back,
    // so a worker beyond the cores only adds hand-over time (256 workers on 2 cores made a
    // frame 20 times slower); 64 is more than the cores of the machines the viewer is for,
    // and few enough that even an oversized team costs milliseconds, not a frame rate.
    static constexpr int kMostWorkers = 64;

    // What KESTRUM_FRAME_THREADS asks for: `text` (null when it is not set) taken as it is
    // when it is a whole number from 1 to kMostWorkers; otherwise `count` is kMostWorkers
    // for a larger number and one per core (`cores`, 0 when unknown, at most kMostWorkers)
    // for anything else, and `note` says in one line what was used instead.
    struct Choice {
        int count = 1;
        std::string note;
    };
    static Choice Choose(const char* text, unsigned cores);

    // The number of workers a frame uses, by Choose from the environment and the machine;
    // prints the note, if any, on standard error.
    static int ChosenCount();

private:
    // A job as Run hands it over: call(job, worker).
    using JobCall = void (*)(void* job, int worker);
    void RunJob(JobCall call, void* job);
    void Serve(int worker);

    int count;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable started;
    std::condition_variable finished;
    JobCall currentCall = nullptr;
    void* currentJob = nullptr;
    // Changed under the mutex, read without it by watching workers.
    std::atomic<uint64_t> generation{0};
    std::atomic<int> running{0};
    bool stopping = false;
};

}  // namespace morvane

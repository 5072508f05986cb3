#include "display_loss.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "kestrum/errors.h"
#include "kestrum/services.h"

namespace vok {

namespace {

constexpr char kLostMessage[] =
    "the connection to the X display was lost (the X server ended or closed it); the program ends";

std::atomic<bool> lossReported{false};

// Connections watched for one signal; -1 marks a free slot. Read by the signal handler.
constexpr int kSlots = 8;
struct Watch {
    std::atomic<int> connections[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int alive = 0;
    struct sigaction previousAction {};
    bool installed = false;
};
Watch faultWatch;  // SIGSEGV, around GLX set-up
Watch pipeWatch;   // SIGPIPE, while a connection is open

std::mutex installLock;

[[noreturn]] void WaitForTheEnd() {
    for (;;) pause();
}

// A slot whose connection is being opened: its descriptor is not known yet.
constexpr int kOpening = -2;

bool HungUp(int connection) {
    pollfd probe{connection, POLLIN, 0};
    return poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR)) != 0;
}

// Runs in a signal handler: only async-signal-safe calls. Ends the process for a lost
// display when one of the watched connections has hung up.
void EndIfAWatchedConnectionHungUp(const Watch& watch) {
    for (const auto& slot : watch.connections) {
        const int connection = slot.load();
        const bool lost = connection == kOpening || (connection >= 0 && HungUp(connection));
        if (!lost) continue;
        engineRunning.store(false);
        // The thread that reports ends the process; another one waits for that.
        if (lossReported.exchange(true)) WaitForTheEnd();
        // The default error hook's line, written without allocating.
        (void)!write(STDERR_FILENO, "kestrum: ", 9);
        (void)!write(STDERR_FILENO, kLostMessage, sizeof kLostMessage - 1);
        (void)!write(STDERR_FILENO, "\n", 1);
        _exit(1);
    }
}

void OnSegmentationFault(int) {
    EndIfAWatchedConnectionHungUp(faultWatch);
    // Not a lost display: the fault happens again, under the disposition from before.
    sigaction(SIGSEGV, &faultWatch.previousAction, nullptr);
}

void OnBrokenPipe(int) {
    EndIfAWatchedConnectionHungUp(pipeWatch);
    // Another pipe: it ends the process, as it would have without the watch.
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
}

int Watch_Add(Watch& watch, int signalNumber, void (*handler)(int), int connection) {
    std::lock_guard<std::mutex> guard(installLock);
    int slot = -1;
    for (int n = 0; n < kSlots && slot < 0; ++n) {
        int expected = -1;
        if (watch.connections[n].compare_exchange_strong(expected, connection)) slot = n;
    }
    if (watch.alive++ > 0) return slot;
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    // A program that ignores or handles SIGPIPE itself keeps its choice: its writes then
    // fail with EPIPE, and Xlib's I/O error handler reports the loss.
    watch.installed = signalNumber != SIGPIPE || current.sa_handler == SIG_DFL;
    if (!watch.installed) return slot;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, &watch.previousAction);
    return slot;
}

void Watch_Remove(Watch& watch, int signalNumber, int slot) {
    std::lock_guard<std::mutex> guard(installLock);
    if (slot >= 0) watch.connections[slot].store(-1);
    if (--watch.alive == 0 && watch.installed) sigaction(signalNumber, &watch.previousAction, nullptr);
}

}  // namespace

void EndForLostDisplay() {
    engineRunning.store(false);
    // The thread that reports ends the process; another one waits for that.
    if (lossReported.exchange(true)) WaitForTheEnd();
    ReportError(ErrorCode::DisplayLost, kLostMessage);
    std::_Exit(1);
}

void EndIfConnectionLost(int connection) {
    if (connection >= 0 && HungUp(connection)) EndForLostDisplay();
}

DisplayLossGuard::DisplayLossGuard(int connection)
    : slot(Watch_Add(faultWatch, SIGSEGV, OnSegmentationFault, connection)) {}

DisplayLossGuard::~DisplayLossGuard() { Watch_Remove(faultWatch, SIGSEGV, slot); }

BrokenPipeGuard::BrokenPipeGuard() : slot(Watch_Add(pipeWatch, SIGPIPE, OnBrokenPipe, kOpening)) {}

void BrokenPipeGuard::Watch(int connection) {
    if (slot >= 0) pipeWatch.connections[slot].store(connection);
}

BrokenPipeGuard::~BrokenPipeGuard() { Watch_Remove(pipeWatch, SIGPIPE, slot); }

}  // namespace vok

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

// The guarded connections; -1 marks a free slot. Read by the signal handler.
constexpr int kSlots = 8;
std::atomic<int> guardedConnections[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};

std::mutex installLock;
int guardsAlive = 0;
struct sigaction previousAction {};

[[noreturn]] void WaitForTheEnd() {
    for (;;) pause();
}

bool HungUp(int connection) {
    pollfd probe{connection, POLLIN, 0};
    return poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR)) != 0;
}

// Runs in a signal handler: only async-signal-safe calls.
void OnSegmentationFault(int) {
    for (const auto& slot : guardedConnections) {
        const int connection = slot.load();
        if (connection < 0 || !HungUp(connection)) continue;
        engineRunning.store(false);
        // The thread that reports ends the process; another one waits for that.
        if (lossReported.exchange(true)) WaitForTheEnd();
        // The default error hook's line, written without allocating.
        (void)!write(STDERR_FILENO, "kestrum: ", 9);
        (void)!write(STDERR_FILENO, kLostMessage, sizeof kLostMessage - 1);
        (void)!write(STDERR_FILENO, "\n", 1);
        _exit(1);
    }
    // Not a lost display: the fault happens again, under the disposition from before.
    sigaction(SIGSEGV, &previousAction, nullptr);
}

}  // namespace

void EndForLostDisplay() {
    engineRunning.store(false);
    // The thread that reports ends the process; another one waits for that.
    if (lossReported.exchange(true)) WaitForTheEnd();
    ReportError(ErrorCode::DisplayLost, kLostMessage);
    std::_Exit(1);
}

DisplayLossGuard::DisplayLossGuard(int connection) {
    std::lock_guard<std::mutex> guard(installLock);
    for (int n = 0; n < kSlots && slot < 0; ++n) {
        int expected = -1;
        if (guardedConnections[n].compare_exchange_strong(expected, connection)) slot = n;
    }
    if (guardsAlive++ > 0) return;
    struct sigaction action {};
    action.sa_handler = OnSegmentationFault;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousAction);
}

DisplayLossGuard::~DisplayLossGuard() {
    std::lock_guard<std::mutex> guard(installLock);
    if (slot >= 0) guardedConnections[slot].store(-1);
    if (--guardsAlive == 0) sigaction(SIGSEGV, &previousAction, nullptr);
}

}  // namespace vok

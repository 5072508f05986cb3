#pragma once

namespace vok {

// Ends the process for a display that went away: reports DisplayLost once, asks the engine
// to stop and exits at once with code 1, without running the static destructors while
// another thread may still be inside Xlib or GLX.
[[noreturn]] void EndForLostDisplay();

// Mesa's GLX calls answer a server that went away during them with an empty result (no
// config, no visual, no context) as often as with an I/O error. A caller about to report
// such a failure calls this first: when `connection` (ConnectionNumber) has hung up, it
// ends the process as EndForLostDisplay does, and the failure goes unreported.
void EndIfConnectionLost(int connection);

// Mesa's GLX set-up (choosing a config, creating a context) does not check the replies of
// its requests: when the X server goes away during such a call it dereferences a null
// reply instead of reaching Xlib's I/O error handler. While a guard lives, a segmentation
// fault with the guarded connection hung up ends the process as EndForLostDisplay does;
// any other fault crashes as it would without the guard. Guards may nest and may live on
// several threads at once.
class DisplayLossGuard {
public:
    // `connection` is the file descriptor of the X connection (ConnectionNumber).
    explicit DisplayLossGuard(int connection);
    ~DisplayLossGuard();
    DisplayLossGuard(const DisplayLossGuard&) = delete;
    DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;

private:
    int slot = -1;
};

// A write to a connection whose server has gone raises SIGPIPE, which by default ends the
// process silently (exit code 141) before Xlib can report anything. While a guard lives,
// SIGPIPE with the guarded connection hung up ends the process as EndForLostDisplay does;
// SIGPIPE from any other pipe ends it as before. A program that ignores or handles SIGPIPE
// itself keeps its own disposition. Guards may nest.
class BrokenPipeGuard {
public:
    // Made before the connection opens (XOpenDisplay writes too): until Watch names the
    // connection, any SIGPIPE counts as the display's.
    BrokenPipeGuard();
    // `connection` is the file descriptor of the X connection (ConnectionNumber).
    void Watch(int connection);
    ~BrokenPipeGuard();
    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

private:
    int slot = -1;
};

}  // namespace vok

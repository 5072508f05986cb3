// A write to an X connection whose server has gone raises SIGPIPE; these run the guard on a
// socket pair whose far end is closed, without a display.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "display_loss.h"

namespace {

// Writes to a socket whose peer has closed it; returns what write returned.
ssize_t WriteToAHungUpSocket(int& kept) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -2;
    close(ends[1]);
    kept = ends[0];
    return write(ends[0], "x", 1);
}

TEST(BrokenPipeGuard, AWriteToTheLostConnectionEndsWithTheLostDisplaysLine) {
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            int ends[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
            vok::BrokenPipeGuard guard;
            guard.Watch(ends[0]);
            close(ends[1]);
            (void)!write(ends[0], "x", 1);
            std::_Exit(3);
        },
        testing::ExitedWithCode(1), "^kestrum: the connection to the X display was lost");
}

TEST(BrokenPipeGuard, AWriteWhileTheConnectionOpensCountsAsTheDisplays) {
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            vok::BrokenPipeGuard guard;
            int kept = -1;
            WriteToAHungUpSocket(kept);
            std::_Exit(3);
        },
        testing::ExitedWithCode(1), "X display was lost");
}

TEST(BrokenPipeGuard, AnotherBrokenPipeEndsTheProcessAsWithoutTheGuard) {
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            int display[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, display);
            vok::BrokenPipeGuard guard;
            guard.Watch(display[0]);
            int kept = -1;
            WriteToAHungUpSocket(kept);
            std::_Exit(3);
        },
        testing::KilledBySignal(SIGPIPE), "");
}

TEST(BrokenPipeGuard, KeepsAProgramsOwnDispositionAndPutsTheDefaultBack) {
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_IGN);
            int display[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, display);
            {
                vok::BrokenPipeGuard guard;
                guard.Watch(display[0]);
                close(display[1]);
                // Ignored: the write fails and Xlib's own error path would report it.
                if (write(display[0], "x", 1) != -1 || errno != EPIPE) std::_Exit(4);
            }
            signal(SIGPIPE, SIG_DFL);
            { vok::BrokenPipeGuard guard; }
            struct sigaction after {};
            sigaction(SIGPIPE, nullptr, &after);
            std::_Exit(after.sa_handler == SIG_DFL ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

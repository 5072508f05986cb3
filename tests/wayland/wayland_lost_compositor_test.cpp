// The viewer when its compositor goes away: at any point of its start-up, and while its
// window is shown. A proxy between the viewer and the private compositor plays the
// compositor's end: it passes the viewer's messages on until it is told to hang up, then
// closes both connections. Every such run must end with exit code 1 and one line.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wayland_session.h"

namespace vok::testing {
namespace {

using namespace std::chrono_literals;

std::string viewerPath;

std::string RuntimePath(const std::string& name) {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/" + name;
}

int Listen(const std::string& path) {
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    unlink(path.c_str());
    if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listening, 1) != 0) {
        close(listening);
        return -1;
    }
    return listening;
}

int Connect(const std::string& path) {
    const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(connection);
        return -1;
    }
    return connection;
}

// Bytes with the file descriptors that came with them (Wayland passes descriptors).
struct Piece {
    std::vector<char> bytes;
    std::vector<int> descriptors;
};

bool Receive(int from, Piece& piece) {
    piece.bytes.resize(65536);
    piece.descriptors.clear();
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 28)];
    iovec vector{piece.bytes.data(), piece.bytes.size()};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(from, &message, MSG_CMSG_CLOEXEC);
    if (got <= 0) return false;
    piece.bytes.resize(std::size_t(got));
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const int* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
        piece.descriptors.insert(piece.descriptors.end(), fds, fds + count);
    }
    return true;
}

bool Send(int to, const char* bytes, std::size_t size, const std::vector<int>& descriptors) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 28)];
    msghdr message{};
    iovec vector{const_cast<char*>(bytes), size};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    if (!descriptors.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(c), descriptors.data(), sizeof(int) * descriptors.size());
    }
    while (size > 0) {
        const ssize_t sent = sendmsg(to, &message, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        size -= std::size_t(sent);
        vector.iov_base = static_cast<char*>(vector.iov_base) + sent;
        vector.iov_len = size;
        message.msg_control = nullptr;
        message.msg_controllen = 0;
    }
    return true;
}

// Serves one client on a socket of its own, passing everything to and from the compositor
// of WAYLAND_DISPLAY, until it hangs up: after the client's `messagesPassed`-th message,
// or when HangUp is called.
class Proxy {
public:
    explicit Proxy(long messagesPassed) : limit(messagesPassed) {
        static std::atomic<int> made{0};
        name = "kestrum-proxy-" + std::to_string(getpid()) + "-" + std::to_string(made++);
        listening = Listen(RuntimePath(name));
        if (listening >= 0) server = std::thread([this] { Serve(); });
    }
    ~Proxy() {
        HangUp();
        if (server.joinable()) server.join();
        if (listening >= 0) close(listening);
        unlink(RuntimePath(name).c_str());
    }
    void HangUp() { hangUp = true; }
    bool Ready() const { return listening >= 0; }
    long MessagesPassed() const { return passed.load(); }
    std::string name;

private:
    void Serve() {
        pollfd wait{listening, POLLIN, 0};
        while (!hangUp && poll(&wait, 1, 50) == 0) {}
        if (hangUp) return;
        const int client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        const char* display = std::getenv("WAYLAND_DISPLAY");
        const int compositor = Connect(RuntimePath(display != nullptr ? display : "wayland-0"));
        if (client >= 0 && compositor >= 0) Pass(client, compositor);
        if (client >= 0) close(client);
        if (compositor >= 0) close(compositor);
    }

    // Whole messages of the client's up to the limit; the compositor's as they come.
    void Pass(int client, int compositor) {
        std::vector<char> pending;
        Piece piece;
        while (!hangUp) {
            pollfd waits[2] = {{client, POLLIN, 0}, {compositor, POLLIN, 0}};
            if (poll(waits, 2, 20) <= 0) continue;
            if ((waits[1].revents & (POLLIN | POLLHUP)) != 0) {
                if (!Receive(compositor, piece) || !Send(client, piece.bytes.data(), piece.bytes.size(), piece.descriptors))
                    return;
                for (int fd : piece.descriptors) close(fd);
            }
            if ((waits[0].revents & (POLLIN | POLLHUP)) == 0) continue;
            if (!Receive(client, piece)) return;
            pending.insert(pending.end(), piece.bytes.begin(), piece.bytes.end());
            // A message: object id, then its size in the high half of the second word.
            std::size_t whole = 0;
            while (passed < limit && pending.size() - whole >= 8) {
                uint32_t word = 0;
                std::memcpy(&word, pending.data() + whole + 4, 4);
                const std::size_t size = std::max<std::size_t>(word >> 16, 8);
                if (pending.size() - whole < size) break;
                whole += size;
                ++passed;
            }
            const bool sent = Send(compositor, pending.data(), whole, piece.descriptors);
            for (int fd : piece.descriptors) close(fd);
            pending.erase(pending.begin(), pending.begin() + long(whole));
            if (!sent || passed >= limit) return;
        }
    }

    long limit;
    std::atomic<long> passed{0};
    std::atomic<bool> hangUp{false};
    int listening = -1;
    std::thread server;
};

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

const char kLost[] = "kestrum: lost the connection to the Wayland compositor \"";

// The compositor ends after each of the viewer's first messages in turn: the registry,
// the window, EGL's own requests, the first frames. Each run says so in one line (not
// "offers no wl_compositor", not a missing EGL driver) and exits with 1.
TEST(WaylandLostCompositor, AtEveryStepOfTheStartItIsOneLineAndExitCodeOne) {
    long startMessages = 0;
    for (long limit = 0; limit <= 60; ++limit) {
        SCOPED_TRACE("hung up after " + std::to_string(limit) + " messages");
        Proxy proxy(limit);
        ASSERT_TRUE(proxy.Ready());
        wayland::Program viewer(viewerPath, {}, {"KESTRUM_PLATFORM=wayland", "WAYLAND_DISPLAY=" + proxy.name});
        const int exitCode = viewer.WaitForExit(30s);
        EXPECT_EQ(exitCode, 1) << viewer.standardError;
        EXPECT_EQ(Lines(viewer.standardError), 1) << viewer.standardError;
        EXPECT_EQ(viewer.standardError.rfind(kLost + proxy.name + "\" (", 0), 0u) << viewer.standardError;
        startMessages = proxy.MessagesPassed();
        if (HasFailure()) break;
    }
    std::printf("the last run hung up after %ld messages\n", startMessages);
}

TEST(WaylandLostCompositor, WhileTheWindowIsShownItIsOneLineAndExitCodeOne) {
    Proxy proxy(1L << 40);
    ASSERT_TRUE(proxy.Ready());
    wayland::Program viewer(viewerPath, {}, {"KESTRUM_PLATFORM=wayland", "WAYLAND_DISPLAY=" + proxy.name});
    const std::string titled = "Jorvel's kestrum - 3D Engine - FPS: ";
    bool shown = false;
    for (auto end = std::chrono::steady_clock::now() + 30s; !shown && !viewer.Ended() && std::chrono::steady_clock::now() < end;) {
        const std::optional<wayland::WindowState> window = wayland::FindWindow();
        shown = window && window->title.rfind(titled, 0) == 0;
        if (!shown) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(shown) << viewer.standardError;
    proxy.HangUp();
    EXPECT_EQ(viewer.WaitForExit(20s), 1) << viewer.standardError;
    EXPECT_EQ(Lines(viewer.standardError), 1) << viewer.standardError;
    EXPECT_EQ(viewer.standardError.rfind(kLost + proxy.name + "\" (", 0), 0u) << viewer.standardError;
    EXPECT_NE(viewer.standardError.find("the window is gone, the program ends"), std::string::npos)
        << viewer.standardError;
}

}  // namespace
}  // namespace vok::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <viewer>\n", argv[0]);
        return 2;
    }
    vok::testing::viewerPath = argv[1];
    return RUN_ALL_TESTS();
}

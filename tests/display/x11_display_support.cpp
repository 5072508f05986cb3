/*
 * Gives the display tests an X client of their own and a child process they can watch. Window
 * queries ask the server afresh, and the input and focus calls flush at once, because Xlib
 * otherwise holds requests in its buffer. Protocol errors are swallowed for the whole process, so
 * a failed request shows only as an empty or unchanged result. A child is started by the
 * constructor, reaped through Running, drained by Finish, and killed by the destructor if it was
 * not reaped.
 */
#include "x11_display_support.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vok::testing {

namespace {

// Windows of the program under test may vanish between two queries; such a query then
// just finds nothing.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XConnection::XConnection() {
    // Has to come before the process's other Xlib calls; later connections repeat it without harm.
    XInitThreads();
    // The handler is process-wide; Xlib's default one would end the test program on a BadWindow.
    XSetErrorHandler(IgnoreError);
    // An X server resets when its last client leaves and refuses connections meanwhile.
    for (int attempt = 0; attempt < 100 && display == nullptr; ++attempt) {
        // A null name takes DISPLAY; 100 attempts with pauses of 20 ms wait about two seconds.
        display = XOpenDisplay(nullptr);
        if (display == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (display == nullptr) throw std::runtime_error("the display tests need an X display");
}

XConnection::~XConnection() { XCloseDisplay(display); }

::Window XConnection::Root() const { return DefaultRootWindow(display); }

std::string XConnection::Property(::Window window, const char* name) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, name, False);
    // The length counts 32-bit units, so at most 16384 bytes come back and a longer value is cut
    // there.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) != Success ||
        data == nullptr)
        return "";
    // Only with format 8 is the count a number of bytes; 16- and 32-bit items give an empty
    // string.
    std::string text(reinterpret_cast<char*>(data), format == 8 ? count : 0);
    XFree(data);
    return text;
}

std::string XConnection::PropertyType(::Window window, const char* name) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // A length of 0 fetches no data but still reports the type, which stays 0 for an absent
    // property.
    XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 0, False, AnyPropertyType, &type,
                       &format, &count, &remaining, &data);
    if (data != nullptr) XFree(data);
    if (type == 0) return "";
    char* typeName = XGetAtomName(display, type);
    std::string result(typeName);
    XFree(typeName);
    return result;
}

std::string XConnection::Class(::Window window) const {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return "";
    std::string result = std::string(hint.res_name) + "/" + hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

bool XConnection::Exists(::Window window) const {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // The root can be asked for its children even when the window is gone; a query on the window
    // itself would fail.
    if (!XQueryTree(display, Root(), &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count; ++i) found = found || children[i] == window;
    if (children != nullptr) XFree(children);
    return found;
}

::Window XConnection::FindEngineWindow() const {
    return vok::testing::FindEngineWindow(display, Root(), false,
                                          [this](XWindowId window) { return Class(window) == "VOK_KESTRUM/VOK_KESTRUM"; });
}

void XConnection::Geometry(::Window window, int& x, int& y, int& width, int& height) const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    ::Window child = 0;
    // The attributes hold a position relative to the parent, so the window's origin is translated
    // to the root instead.
    XTranslateCoordinates(display, window, Root(), 0, 0, &x, &y, &child);
    width = attributes.width;
    height = attributes.height;
}

void XConnection::SendDeleteWindow(::Window window) const { vok::testing::SendDeleteWindow(display, window); }

void XConnection::Focus(::Window window) const {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);
}

void XConnection::Key(unsigned long keySym, bool down) const {
    // XTest presses a key, not a symbol: where XK_a and XK_A share a key, a capital needs Shift
    // held as well.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keySym), down ? True : False, CurrentTime);
    XFlush(display);
}

void XConnection::SetNumLock(bool on) const {
    // The modifier bit of Num Lock depends on the keymap; the other locked modifiers stay as they
    // are.
    const unsigned int mask = XkbKeysymToModifiers(display, XK_Num_Lock);
    XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0);
    XFlush(display);
}

void XConnection::Button(unsigned int button, bool down) const {
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
    XFlush(display);
}

std::vector<uint32_t> XConnection::Pixels(XWindowId window, int width, int height) const {
    return WindowPixels(display, window, width, height);
}

void XConnection::Resize(XWindowId window, unsigned int width, unsigned int height) const {
    XResizeWindow(display, window, width, height);
    XFlush(display);
}

void XConnection::MovePointer(int rootX, int rootY) const {
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XFlush(display);
}

namespace {

// Keeps a client on the display for the whole test program, so that the server does not
// reset (refusing connections for a moment) between two tests.
class KeepDisplayOpen : public ::testing::Environment {
public:
    void SetUp() override { keeper = std::make_unique<XConnection>(); }
    void TearDown() override { keeper.reset(); }

private:
    std::unique_ptr<XConnection> keeper;
};

// The initialiser registers the environment before main runs; GoogleTest then owns and deletes it.
const ::testing::Environment* const keepDisplayOpen = ::testing::AddGlobalTestEnvironment(new KeepDisplayOpen);

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& environment) {
    const StartedChild child = StartChild(program, environment, "", STDERR_FILENO);
    if (child.output < 0) throw std::runtime_error("pipe");
    pid = child.pid;
    errorPipe = child.output;
}

ChildProcess::~ChildProcess() {
    // Once the child is reaped, its pid may belong to another process and must not be signalled.
    if (!reaped && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (errorPipe >= 0) close(errorPipe);
}

bool ChildProcess::Running() {
    if (reaped) return false;
    if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    return !reaped;
}

ProcessResult ChildProcess::Finish(std::chrono::milliseconds timeout) {
    ProcessResult result;
    const auto end = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        // Reading while waiting keeps the child from blocking on a full pipe.
        const ssize_t got = read(errorPipe, buffer, sizeof(buffer));
        if (got > 0) {
            result.standardError.append(buffer, std::size_t(got));
            continue;
        }
        if (!Running()) {
            // The loop ends once the child is reaped and the pipe is at its end; a read that
            // failed just before the exit was noticed goes round again for the last output.
            if (got == 0) break;
        } else if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
        }
        pollfd descriptor{errorPipe, POLLIN, 0};
        poll(&descriptor, 1, 20);
    }
    // A child ended by a signal, as after the timeout, keeps exitCode at -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace vok::testing

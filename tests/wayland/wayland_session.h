#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "window_driver.h"

namespace vok::testing::wayland {

// A program run to its end: its exit code (-1 when it did not end normally or in time)
// and what it wrote on standard output.
struct ToolResult {
    int exitCode = -1;
    std::string output;
};

// Runs `arguments` (the program is looked up in PATH) and waits up to `timeout`.
ToolResult RunTool(const std::vector<std::string>& arguments,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A program that runs beside the test, killed when it goes out of scope.
class BackgroundTool {
public:
    // With `withInput`, its standard input is a pipe that Send writes to.
    explicit BackgroundTool(const std::vector<std::string>& arguments, bool withInput = false);
    ~BackgroundTool();
    BackgroundTool(const BackgroundTool&) = delete;
    BackgroundTool& operator=(const BackgroundTool&) = delete;
    // Waits up to `timeout` for the program to end; its exit code, or -1.
    int Wait(std::chrono::milliseconds timeout);
    // Waits up to `timeout` until the program has written `text` on standard output.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    // What it wrote on standard output so far, as the last wait read it.
    const std::string& Written() const { return written; }
    // Writes `line` and a line feed on its standard input.
    bool Send(const std::string& line);

private:
    int pid = -1;
    int output = -1;
    int input = -1;
    std::string written;
};

// A program under test as a child process, its standard output and error read into
// strings; killed when it goes out of scope.
class Program {
public:
    // Starts `path` with `arguments`, with `environment` entries ("NAME=value", or "NAME="
    // to unset) changed, in `workingDirectory` ("" for this one).
    Program(const std::string& path, const std::vector<std::string>& arguments = {},
            const std::vector<std::string>& environment = {}, const std::string& workingDirectory = "");
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Reads what it wrote so far; true once it has ended.
    bool Ended();
    // Waits up to `timeout` for the end; the exit code, or -1 while it still runs (128 +
    // the signal when a signal ended it).
    int WaitForExit(std::chrono::milliseconds timeout);
    // Waits up to `timeout` until standard output holds `text`.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);

    std::string standardOutput;
    std::string standardError;
    int exitCode = -1;

private:
    int pid = -1;
    int output = -1;
    int errors = -1;
};

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// The engine's window (app id VOK_KESTRUM) as the compositor of the test holds it.
struct WindowState {
    std::string title;
    // Where its content is on the output, as the compositor arranged it; what the program
    // drew there shows in a capture of the output.
    Box content;
    bool visible = false;
    bool focused = false;
    bool fullScreen = false;
};

// The engine's window, or nothing while the compositor shows none. Reads sway's tree, as
// swaymsg -t get_tree prints it: the tests run under tools/with-wayland.sh.
std::optional<WindowState> FindWindow();

// Runs a sway command ("seat - cursor set 10 10"); true when sway reports success.
bool SwayCommand(const std::string& command);
// Runs a sway command on the engine's window ("resize set 1000 700", "kill").
bool WindowCommand(const std::string& command);

// The output's pixels in `box` as 0xRRGGBB words, row by row from the top; empty when the
// capture failed (grim).
std::vector<uint32_t> CaptureOutput(const Box& box);

// A pointer and a keyboard on the seat for as long as it lives (the headless compositor
// has neither), so that the engine's window gets a wl_pointer and a wl_keyboard. The
// pointer is moved and pressed with SwayCommand("seat - cursor ..."); Key presses and
// releases keys on the keyboard. The pointer starts in the output's bottom-right corner,
// away from the windows. A test program makes one in main.
class SeatDevices {
public:
    // `helper` is the path of the wayland_seat_devices program.
    explicit SeatDevices(const std::string& helper);
    ~SeatDevices();
    SeatDevices(const SeatDevices&) = delete;
    SeatDevices& operator=(const SeatDevices&) = delete;
    bool Ready() const { return ready; }
    // Presses or releases the key whose X key symbol name is `name` ("w", "Up", "F12");
    // true once the compositor has taken the event. The key stays down until released.
    bool Key(const std::string& name, bool down);
    // The devices that are ready, or null.
    static SeatDevices* Current();

private:
    BackgroundTool tool;
    bool ready = false;
    long commands = 0;
};

// Drives the engine's window (app id VOK_KESTRUM) through the seat's devices and sway, and
// reads it back from the output (grim).
class WaylandWindowDriver : public WindowDriver {
public:
    bool Key(const std::string& name, bool down) override;
    bool MovePointer(int x, int y) override;
    bool Button(int button, bool down) override;
    bool WheelNotch(bool up) override;
    Picture Capture() override;
    Picture CaptureArea(int x, int y, int width, int height) override;
};

}  // namespace vok::testing::wayland

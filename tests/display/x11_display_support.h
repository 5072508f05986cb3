#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "process_support.h"
#include "x11_window_driver.h"

namespace vok::testing {

// A connection of the test's own to the display that the program under test uses.
class XConnection {
public:
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    _XDisplay* get() const { return display; }
    XWindowId Root() const;

    // A window property as bytes ("" when absent).
    std::string Property(XWindowId window, const char* name) const;
    // The type name of a window property ("" when absent).
    std::string PropertyType(XWindowId window, const char* name) const;
    // WM_CLASS as "instance/class".
    std::string Class(XWindowId window) const;
    // True while the window exists (as a child of the root: tests run without a window manager).
    bool Exists(XWindowId window) const;
    // The first top-level window whose class is "VOK_KESTRUM", or 0.
    XWindowId FindEngineWindow() const;
    // The window's position on the root and its size.
    void Geometry(XWindowId window, int& x, int& y, int& width, int& height) const;
    // What a window manager sends when the user clicks the close button.
    void SendDeleteWindow(XWindowId window) const;
    // Keyboard focus to `window` (the server then delivers key events there).
    void Focus(XWindowId window) const;
    // Synthetic input through XTest, flushed at once.
    void Key(unsigned long keySym, bool down) const;
    void SetNumLock(bool on) const;
    void Button(unsigned int button, bool down) const;
    void MovePointer(int rootX, int rootY) const;
    // The window's pixels as 0xRRGGBB words, row by row from the top.
    std::vector<uint32_t> Pixels(XWindowId window, int width, int height) const;
    void Resize(XWindowId window, unsigned int width, unsigned int height) const;

private:
    _XDisplay* display = nullptr;
};

// A child process with its standard error read into a string.
struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string standardError;
};

class ChildProcess {
public:
    // Starts `program` with `environment` entries ("NAME=value", or "NAME=" to unset) added.
    ChildProcess(const std::string& program, const std::vector<std::string>& environment = {});
    ~ChildProcess();
    bool Running();
    // Waits up to `timeout` for the exit, killing the child after it.
    ProcessResult Finish(std::chrono::milliseconds timeout);

private:
    int pid = -1;
    int errorPipe = -1;
    bool reaped = false;
    int status = 0;
};

}  // namespace vok::testing

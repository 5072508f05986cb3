#pragma once

#include <functional>
#include <string>

#include "process_support.h"

struct _XDisplay;

namespace vok::endurance {

using vok::testing::WaitUntil;

// The test's own connection to the display of the viewer under test. Works with and
// without a window manager (which reparents the viewer's window into a frame).
class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    unsigned long Root() const;
    // The first window anywhere in the tree whose class is "VOK_KESTRUM", or 0.
    unsigned long FindViewer() const;
    bool HasWindowManager() const;
    // The title as UTF-8 ("" when absent or the window is gone).
    std::string Title(unsigned long window) const;
    bool IsMapped(unsigned long window) const;
    // ICCCM WM_STATE: 1 normal, 3 iconic, 0 absent (set by a window manager only).
    long WmState(unsigned long window) const;
    void Size(unsigned long window, int& width, int& height) const;

    void Resize(unsigned long window, int width, int height) const;
    // Through the window manager: minimise (WM_CHANGE_STATE), restore and focus
    // (_NET_ACTIVE_WINDOW), close (_NET_CLOSE_WINDOW, which sends WM_DELETE_WINDOW).
    void Minimise(unsigned long window) const;
    void Activate(unsigned long window) const;
    void CloseThroughWindowManager(unsigned long window) const;
    // What a window manager sends for the close button, sent straight to the window.
    void SendDeleteWindow(unsigned long window) const;
    void Focus(unsigned long window) const;

    // Synthetic input through XTest; each call is one event. Flush() sends them.
    void Key(unsigned long keySym, bool down) const;
    void Button(unsigned int button, bool down) const;
    void MovePointer(int rootX, int rootY) const;
    void Flush() const;
    void Sync() const;

    // From now on every write of the window's title is queued, even of the same text.
    void SelectTitleChanges(unsigned long window) const;
    // Calls `onTitle` with the current title once per write queued so far. Drain at
    // least as often as the title is written (once a second) to see every text.
    void DrainTitleChanges(unsigned long window, const std::function<void(const std::string&)>& onTitle) const;

    _XDisplay* get() const { return display; }

private:
    void SendToRoot(unsigned long window, const char* messageType, long first, long second) const;

    _XDisplay* display = nullptr;
};

// The frame count that a title "... - FPS: <n>" reports, or 0.
long FramesInTitle(const std::string& title);

}  // namespace vok::endurance

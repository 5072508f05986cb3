#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

namespace vok::testing {

// An X window id.
using XWindowId = unsigned long;

// The title as WM_NAME holds it ("" when absent).
std::string WindowTitle(_XDisplay* display, XWindowId window);

// The first window below `parent` whose WM_CLASS class is "VOK_KESTRUM" and that `accept`
// takes (any, without it), or 0. Depth first in stacking order; with `descend` false only
// the children of `parent` are looked at.
XWindowId FindEngineWindow(_XDisplay* display, XWindowId parent, bool descend,
                           const std::function<bool(XWindowId)>& accept = nullptr);

// Where a title must hold the text a window is looked for by.
enum class TitleMatch { AtStart, Anywhere };

// The viewable engine window anywhere below the root whose title holds `text`, or 0.
XWindowId FindViewableEngineWindow(_XDisplay* display, const std::string& text, TitleMatch match);

// The window's smallest and largest size from its WM_NORMAL_HINTS, as {min width, min
// height, max width, max height}; all 0 when it does not give both.
std::array<int, 4> SizeLimits(_XDisplay* display, XWindowId window);

// Gives `keySym` (and `shifted` with Shift) to a key code that has no symbol yet, as a
// layout with that character would; false when every key code has one.
bool BindKeySym(_XDisplay* display, unsigned long keySym, unsigned long shifted);

// What a window manager sends when the user clicks the close button.
void SendDeleteWindow(_XDisplay* display, XWindowId window);

// The window's pixels as 0xRRGGBB words, row by row from the top; empty when it cannot be read.
std::vector<uint32_t> WindowPixels(_XDisplay* display, XWindowId window, int width, int height);
// The same for the `width` x `height` pixels from (x, y) of the window.
std::vector<uint32_t> WindowPixels(_XDisplay* display, XWindowId window, int x, int y, int width, int height);

}  // namespace vok::testing

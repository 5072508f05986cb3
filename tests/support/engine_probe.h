#pragma once

#include <functional>
#include <string>

#include "kestrum/kestrum.h"

namespace vok::testing {

// An engine whose hooks are set per test. Tests observe it through the public calls and
// the recording doubles; the engine's steps and the few set-up hooks below are all that
// reaches inside.
class EngineProbe : public Kestrum {
public:
    std::function<bool()> onCreate = [] { return true; };
    std::function<bool(float)> onFrame = [](float) { return true; };
    std::function<bool()> onDestroy = [] { return true; };
    std::function<void(int32_t, int32_t, Rgba)> onPlot;
    std::function<void(std::string&)> onTextEntered;
    std::function<bool(std::string&)> onConsoleInput;

    bool OnCreate() override { return onCreate(); }
    bool OnFrame(float elapsed) override { return onFrame(elapsed); }
    bool OnDestroy() override { return onDestroy(); }
    void OnTextEntered(std::string& text) override {
        if (onTextEntered) onTextEntered(text);
    }
    bool OnConsoleInput(std::string& text) override { return onConsoleInput ? onConsoleInput(text) : false; }
    bool PlotPixel(int32_t x, int32_t y, Rgba colour) override {
        if (onPlot) onPlot(x, y, colour);
        return Kestrum::PlotPixel(x, y, colour);
    }

    // A program's name for the window title, as a program sets it in its constructor.
    void SetApplicationName(const std::string& name) { applicationName = name; }

    // One frame's input steps, as the frame loop runs them: the key, button, pointer and
    // wheel states derived from what was fed (which latches the view), then text entry.
    void StepInput() {
        DeriveInputStates();
        if (IsTextEntryOn()) TextEntryStep();
    }

    // Set-up hooks, one a group, for state that the public calls reach only inside a run.
    //
    // Drawing: makes `surface` the draw target, as preparation makes layer 0's.
    void UseTarget(Surface& surface) { drawState.target = &surface; }
    // View: the view a frame has latched, of `extent` view pixels at the client area's
    // corner, for queue operations called outside a frame.
    void UseFrameView(Int2 extent) {
        view.frameViewOrigin = {0, 0};
        view.frameViewExtent = extent;
    }
    // Text entry: the line and cursor as a program may leave them between frames.
    void EditEntry(const std::string& text, int32_t cursor) {
        entry.text = text;
        entry.cursor = cursor;
    }

    using Kestrum::BuildFontSheet;
    using Kestrum::ConsoleStep;
    using Kestrum::DeriveInputStates;
    using Kestrum::TextEntryStep;
};

}  // namespace vok::testing

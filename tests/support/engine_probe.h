#pragma once

#include <functional>

#include "kestrum/kestrum.h"

namespace vok::testing {

// An engine whose hooks are set per test and whose state a test may read and set.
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

    // Makes a drawing target of the given size, as preparation would.
    void UseTarget(Surface& surface) { targetSurface = &surface; }
    // Latches the view for queue operations called outside a frame.
    void LatchView() { ViewRectangle(frameViewOrigin, frameViewExtent); }

    using Kestrum::activeLayer;
    using Kestrum::applicationName;
    using Kestrum::BuildFontSheet;
    using Kestrum::canvasSize;
    using Kestrum::canvasSizeInverse;
    using Kestrum::clientSize;
    using Kestrum::commandHistory;
    using Kestrum::consoleCursor;
    using Kestrum::consoleFreezesTime;
    using Kestrum::consoleLines;
    using Kestrum::consoleShown;
    using Kestrum::consoleSize;
    using Kestrum::consoleStream;
    using Kestrum::consoleTextScale;
    using Kestrum::ConsoleStep;
    using Kestrum::decalBlendMode;
    using Kestrum::decalPolygonKind;
    using Kestrum::DeriveInputStates;
    using Kestrum::entryCursor;
    using Kestrum::entryText;
    using Kestrum::fontSheet;
    using Kestrum::fpsAccumulator;
    using Kestrum::frameSeconds;
    using Kestrum::framesCounted;
    using Kestrum::frameViewExtent;
    using Kestrum::frameViewOrigin;
    using Kestrum::fullScreenMode;
    using Kestrum::historyPosition;
    using Kestrum::keyDownNow;
    using Kestrum::keyStates;
    using Kestrum::keyTextTable;
    using Kestrum::layerStack;
    using Kestrum::pixelBlendFactor;
    using Kestrum::pixelMode;
    using Kestrum::pixelScale;
    using Kestrum::pointerPos;
    using Kestrum::syncToDisplay;
    using Kestrum::targetSurface;
    using Kestrum::textEntryOn;
    using Kestrum::TextEntryStep;
    using Kestrum::viewExtent;
    using Kestrum::viewOrigin;
    using Kestrum::wholePixelScaling;
};

}  // namespace vok::testing

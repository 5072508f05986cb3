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
    void LatchView() { ViewRectangle(view.frameViewOrigin, view.frameViewExtent); }

    using Kestrum::applicationName;
    using Kestrum::BuildFontSheet;
    using Kestrum::ConsoleStep;
    using Kestrum::DeriveInputStates;
    using Kestrum::fontSheet;
    using Kestrum::targetSurface;
    using Kestrum::TextEntryStep;

    // The engine's state under the names the tests use.
    uint8_t& activeLayer = layers.active;
    Int2& canvasSize = view.canvasSize;
    Float2& canvasSizeInverse = view.canvasSizeInverse;
    Int2& clientSize = view.clientSize;
    std::list<std::string>& commandHistory = entry.history;
    Int2& consoleCursor = console.cursor;
    bool& consoleFreezesTime = console.freezesTime;
    std::vector<std::string>& consoleLines = console.lines;
    bool& consoleShown = console.shown;
    Int2& consoleSize = console.size;
    std::stringstream& consoleStream = console.stream;
    Float2& consoleTextScale = console.textScale;
    BlendMode& decalBlendMode = layers.blendMode;
    PolygonKind& decalPolygonKind = layers.polygonKind;
    int32_t& entryCursor = entry.cursor;
    std::string& entryText = entry.text;
    float& fpsAccumulator = clock.fpsAccumulator;
    float& frameSeconds = clock.frameSeconds;
    int32_t& framesCounted = clock.framesCounted;
    Int2& frameViewExtent = view.frameViewExtent;
    Int2& frameViewOrigin = view.frameViewOrigin;
    bool& fullScreenMode = view.fullScreen;
    std::list<std::string>::iterator& historyPosition = entry.historyPosition;
    std::array<std::atomic<bool>, 256>& keyDownNow = input.keyDownNow;
    std::array<ButtonState, 256>& keyStates = input.keyStates;
    std::vector<KeyText>& keyTextTable = entry.keyTable;
    std::vector<Layer>& layerStack = layers.stack;
    float& pixelBlendFactor = drawState.blendFactor;
    PixelMode& pixelMode = drawState.mode;
    Int2& pixelScale = view.pixelScale;
    Int2& pointerPos = input.pointerPos;
    bool& syncToDisplay = view.syncToDisplay;
    bool& textEntryOn = entry.on;
    Int2& viewExtent = view.viewExtent;
    Int2& viewOrigin = view.viewOrigin;
    bool& wholePixelScaling = view.wholePixels;
};

}  // namespace vok::testing

#include <cmath>
#include <iostream>

#include "kestrum/kestrum.h"

namespace vok {

namespace {

constexpr Rgba kBackgroundTopLeft{0, 0, 127, 127};
constexpr Rgba kBackground{0, 0, 63, 127};
constexpr Rgba kLineColour{255, 255, 255, 255};
constexpr Rgba kCursorColour{0, 128, 128, 255};
constexpr Rgba kPromptColour{255, 255, 0, 255};

}  // namespace

void Kestrum::TextEntryStep() {
    // User code may have changed entryText since the last frame.
    if (entryCursor < 0) entryCursor = 0;
    if (entryCursor > int32_t(entryText.size())) entryCursor = int32_t(entryText.size());
    const auto wentDown = [this](KeyCode key) { return keyStates[uint8_t(key)].wentDown; };

    const bool shift = keyStates[uint8_t(KeyCode::Shift)].isDown;
    for (const KeyText& entry : keyTextTable) {
        if (!wentDown(entry.key)) continue;
        entryText.insert(std::size_t(entryCursor), shift ? entry.shifted : entry.plain);
        entryCursor += 1;
    }
    if (wentDown(KeyCode::Left) && entryCursor > 0) entryCursor -= 1;
    if (wentDown(KeyCode::Right) && entryCursor < int32_t(entryText.size())) entryCursor += 1;
    if (wentDown(KeyCode::Backspace) && entryCursor > 0) {
        entryText.erase(std::size_t(entryCursor - 1), 1);
        entryCursor -= 1;
    }
    if (wentDown(KeyCode::Delete) && entryCursor < int32_t(entryText.size())) {
        entryText.erase(std::size_t(entryCursor), 1);
    }
    if (wentDown(KeyCode::Up) && !commandHistory.empty()) {
        if (historyPosition != commandHistory.begin()) --historyPosition;
        entryText = *historyPosition;
        entryCursor = int32_t(entryText.size());
    }
    if (wentDown(KeyCode::Down) && !commandHistory.empty() && historyPosition != commandHistory.end()) {
        ++historyPosition;
        entryText = historyPosition == commandHistory.end() ? std::string() : *historyPosition;
        entryCursor = int32_t(entryText.size());
    }
    if (wentDown(KeyCode::Enter)) {
        if (consoleShown) {
            // Flushed, so that a reader on a pipe sees each line as it is entered.
            std::cout << ">" << entryText << "\n" << std::flush;
            if (OnConsoleInput(entryText)) {
                commandHistory.push_back(entryText);
                historyPosition = commandHistory.end();
            }
            entryText.clear();
            entryCursor = 0;
        } else {
            OnTextEntered(entryText);
            textEntryOn = false;
        }
    }
}

void Kestrum::ConsoleStep() {
    const ButtonState& closeKey = keyStates[uint8_t(consoleCloseKey)];
    if (!consoleCloseArmed) {
        consoleCloseArmed = !closeKey.isDown;
    } else if (closeKey.wentDown) {
        textEntryOn = false;
        consoleShown = false;
        consoleFreezesTime = false;
        return;
    }

    const float vw = float(frameViewExtent.x);
    const float vh = float(frameViewExtent.y);
    consoleTextScale = {1.0f / (vw * canvasSizeInverse.x), 2.0f / (vh * canvasSizeInverse.y)};
    consoleSize = {frameViewExtent.x / 8 - 2, frameViewExtent.y / 16 - 4};
    const int32_t columns = consoleSize.x;
    const int32_t rows = consoleSize.y;
    if (int64_t(rows) != int64_t(consoleLines.size())) {
        consoleCursor = {0, 0};
        consoleLines.assign(std::size_t(rows > 0 ? rows : 0), std::string());
    }

    // A view too small for one row has nowhere to put text: it stays in the stream.
    if (rows > 0) {
        consoleStream.clear();
        for (int c = consoleStream.get(); c != std::stringstream::traits_type::eof(); c = consoleStream.get()) {
            if (c >= 32 && c <= 126) {
                consoleLines[std::size_t(consoleCursor.y)].push_back(char(c));
                consoleCursor.x += 1;
            }
            if (c == '\n' || consoleCursor.x >= columns) consoleCursor = {0, consoleCursor.y + 1};
            if (consoleCursor.y >= rows) {
                consoleCursor.y = rows - 1;
                for (int32_t i = 1; i < rows; ++i) consoleLines[std::size_t(i - 1)].swap(consoleLines[std::size_t(i)]);
                consoleLines[std::size_t(rows - 1)].clear();
            }
        }
        // Everything written so far has been read: start the buffer afresh so it does not
        // grow for the whole run, and clear end-of-file so that later writes are kept.
        consoleStream.str(std::string());
        consoleStream.clear();
    }

    const float w = float(canvasSize.x);
    const float h = float(canvasSize.y);
    const std::array<Float2, 4> noTexture{};
    QueueColouredQuad({{{0.0f, 0.0f}, {0.0f, h}, {w, h}, {w, 0.0f}}}, noTexture,
                      {kBackgroundTopLeft, kBackground, kBackground, kBackground});
    decalBlendMode = BlendMode::Alpha;
    if (rows <= 0) return;

    const float sx = consoleTextScale.x;
    const float sy = consoleTextScale.y;
    for (int32_t i = 0; i < rows; ++i) {
        QueueText({sx * 8.0f, float(i + 1) * sy * 8.0f}, consoleLines[std::size_t(i)], kLineColour, consoleTextScale);
    }

    const float cx = float((entryCursor + 1) + 1) * sx * 8.0f;
    const float cy = float(rows) * sy * 8.0f;
    const float cw = std::ceil(sx * 8.0f - 0.375f);
    const float ch = std::ceil(sy * 8.0f - 0.375f);
    QueueColouredQuad({{{cx, cy}, {cx, cy + ch}, {cx + cw, cy + ch}, {cx + cw, cy}}}, noTexture,
                      {kCursorColour, kCursorColour, kCursorColour, kCursorColour});
    QueueText({sx * 8.0f, cy}, ">" + entryText, kPromptColour, consoleTextScale);
}

// Opening the console also starts text entry on an empty prompt line, since the
// console is where typed commands go. A close key held at the opening (the program opens
// on the key that closes) closes only once it has been released and pressed again.
void Kestrum::OpenConsole(KeyCode closeKey, bool freezesTime) {
    consoleCloseKey = closeKey;
    consoleCloseArmed = !keyStates[uint8_t(closeKey)].isDown;
    consoleFreezesTime = freezesTime;
    consoleShown = true;
    StartTextEntry(std::string());
}

bool Kestrum::IsConsoleShown() const { return consoleShown; }
std::stringstream& Kestrum::ConsoleStream() { return consoleStream; }

void Kestrum::StartTextEntry(const std::string& initialText) {
    textEntryOn = true;
    entryText = initialText;
    entryCursor = int32_t(entryText.size());
}

bool Kestrum::IsTextEntryOn() const { return textEntryOn; }
const std::string& Kestrum::EntryText() const { return entryText; }
int32_t Kestrum::EntryCursor() const { return entryCursor; }

}  // namespace vok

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

namespace state {

namespace {

// A byte that continues a UTF-8 sequence rather than starting a character.
bool Continues(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

int32_t CodePoints(const std::string& text) {
    int32_t count = 0;
    for (const char c : text) count += Continues(c) ? 0 : 1;
    return count;
}

// Where the code point at `index` starts; the text's end past its last.
std::size_t ByteOffset(const std::string& text, int32_t index) {
    std::size_t at = 0;
    for (int32_t i = 0; i < index && at < text.size(); ++i) {
        ++at;
        while (at < text.size() && Continues(text[at])) ++at;
    }
    return at;
}

}  // namespace

void TextEntry::Start(const std::string& initialText) {
    on = true;
    text = initialText;
    cursor = CodePoints(text);
}

void TextEntry::Edit(const Input& input) {
    // User code may have changed the text since the last frame.
    const int32_t length = CodePoints(text);
    if (cursor < 0) cursor = 0;
    if (cursor > length) cursor = length;

    const auto insert = [this](const std::string& typed) {
        text.insert(ByteOffset(text, cursor), typed);
        cursor += CodePoints(typed);
    };
    if (input.reportsText.load()) {
        insert(input.typed);
    } else {
        const bool shift = input.Key(KeyCode::Shift).isDown;
        for (const KeyText& key : keyTable)
            if (input.WentDown(key.key)) insert(shift ? key.shifted : key.plain);
    }
    const auto erase = [this](int32_t first) {
        const std::size_t from = ByteOffset(text, first);
        text.erase(from, ByteOffset(text, first + 1) - from);
    };
    if (input.WentDown(KeyCode::Left) && cursor > 0) cursor -= 1;
    if (input.WentDown(KeyCode::Right) && cursor < CodePoints(text)) cursor += 1;
    if (input.WentDown(KeyCode::Backspace) && cursor > 0) {
        erase(cursor - 1);
        cursor -= 1;
    }
    if (input.WentDown(KeyCode::Delete) && cursor < CodePoints(text)) erase(cursor);
    if (input.WentDown(KeyCode::Up) && !history.empty()) {
        if (historyPosition != history.begin()) --historyPosition;
        text = *historyPosition;
        cursor = CodePoints(text);
    }
    if (input.WentDown(KeyCode::Down) && !history.empty() && historyPosition != history.end()) {
        ++historyPosition;
        text = historyPosition == history.end() ? std::string() : *historyPosition;
        cursor = CodePoints(text);
    }
}

void TextEntry::Keep(const std::string& line) {
    history.push_back(line);
    historyPosition = history.end();
}

void Console::Open(KeyCode key, bool freezes, bool keyHeld) {
    closeKey = key;
    closeArmed = !keyHeld;
    freezesTime = freezes;
    shown = true;
}

bool Console::CloseOnKey(const ButtonState& key) {
    if (!closeArmed) {
        closeArmed = !key.isDown;
        return false;
    }
    if (!key.wentDown) return false;
    shown = false;
    freezesTime = false;
    return true;
}

void Console::Layout(Int2 frameViewExtent, Float2 canvasSizeInverse) {
    const float vw = float(frameViewExtent.x);
    const float vh = float(frameViewExtent.y);
    textScale = {1.0f / (vw * canvasSizeInverse.x), 2.0f / (vh * canvasSizeInverse.y)};
    size = {frameViewExtent.x / 8 - 2, frameViewExtent.y / 16 - 4};
    if (int64_t(size.y) != int64_t(lines.size())) {
        cursor = {0, 0};
        lines.assign(std::size_t(size.y > 0 ? size.y : 0), std::string());
    }
}

void Console::ReadStream() {
    const int32_t columns = size.x;
    const int32_t rows = int32_t(lines.size());
    // A view too small for one row has nowhere to put text: it stays in the stream.
    if (rows <= 0) return;
    stream.clear();
    for (int c = stream.get(); c != std::stringstream::traits_type::eof(); c = stream.get()) {
        if (c >= 32 && c <= 126) {
            lines[std::size_t(cursor.y)].push_back(char(c));
            cursor.x += 1;
        }
        if (c == '\n' || cursor.x >= columns) cursor = {0, cursor.y + 1};
        if (cursor.y >= rows) {
            cursor.y = rows - 1;
            for (int32_t i = 1; i < rows; ++i) lines[std::size_t(i - 1)].swap(lines[std::size_t(i)]);
            lines[std::size_t(rows - 1)].clear();
        }
    }
    // Everything written so far has been read: start the buffer afresh so it does not
    // grow for the whole run, and clear end-of-file so that later writes are kept.
    stream.str(std::string());
    stream.clear();
}

void Console::Clear() {
    for (std::string& line : lines) line.clear();
    cursor = {0, 0};
}

}  // namespace state

void Kestrum::TextEntryStep() {
    entry.Edit(input);
    if (!input.WentDown(KeyCode::Enter)) return;
    if (console.shown) {
        // Flushed, so that a reader on a pipe sees each line as it is entered.
        std::cout << ">" << entry.text << "\n" << std::flush;
        if (OnConsoleInput(entry.text)) entry.Keep(entry.text);
        entry.text.clear();
        entry.cursor = 0;
    } else {
        OnTextEntered(entry.text);
        entry.on = false;
    }
}

void Kestrum::ConsoleStep() {
    if (console.CloseOnKey(input.Key(console.closeKey))) {
        entry.on = false;
        return;
    }
    console.Layout(view.frameViewExtent, view.canvasSizeInverse);
    console.ReadStream();
    const int32_t rows = console.size.y;

    const float w = float(view.canvasSize.x);
    const float h = float(view.canvasSize.y);
    const std::array<Float2, 4> noTexture{};
    QueueColouredQuad({{{0.0f, 0.0f}, {0.0f, h}, {w, h}, {w, 0.0f}}}, noTexture,
                      {kBackgroundTopLeft, kBackground, kBackground, kBackground});
    layers.blendMode = BlendMode::Alpha;
    if (rows <= 0) return;

    const float sx = console.textScale.x;
    const float sy = console.textScale.y;
    for (int32_t i = 0; i < rows; ++i) {
        QueueText({sx * 8.0f, float(i + 1) * sy * 8.0f}, console.lines[std::size_t(i)], kLineColour, console.textScale);
    }

    const float cx = float((entry.cursor + 1) + 1) * sx * 8.0f;
    const float cy = float(rows) * sy * 8.0f;
    const float cw = std::ceil(sx * 8.0f - 0.375f);
    const float ch = std::ceil(sy * 8.0f - 0.375f);
    QueueColouredQuad({{{cx, cy}, {cx, cy + ch}, {cx + cw, cy + ch}, {cx + cw, cy}}}, noTexture,
                      {kCursorColour, kCursorColour, kCursorColour, kCursorColour});
    QueueText({sx * 8.0f, cy}, ">" + entry.text, kPromptColour, console.textScale);
}

// Opening the console also starts text entry on an empty prompt line, since the
// console is where typed commands go. A close key held at the opening (the program opens
// on the key that closes) closes only once it has been released and pressed again.
void Kestrum::OpenConsole(KeyCode closeKey, bool freezesTime) {
    console.Open(closeKey, freezesTime, input.Key(closeKey).isDown);
    StartTextEntry(std::string());
}

bool Kestrum::IsConsoleShown() const { return console.shown; }
std::stringstream& Kestrum::ConsoleStream() { return console.stream; }
void Kestrum::StartTextEntry(const std::string& initialText) { entry.Start(initialText); }
bool Kestrum::IsTextEntryOn() const { return entry.on; }
const std::string& Kestrum::EntryText() const { return entry.text; }
int32_t Kestrum::EntryCursor() const { return entry.cursor; }

}  // namespace vok

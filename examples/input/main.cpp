// What the engine knows about the keyboard and the mouse, frame by frame: the keys held
// down, the last key pressed, the pointer (a cross hair), the three buttons and the
// wheel. L locks the pointer (its motion then adds up without end, as mouse look wants),
// 1 to 3 scale the window, F11 fills the screen. Typed text shows as the layout makes it,
// with the code points of characters beyond the font. F12 saves a screenshot; close the
// window to quit.
#include <cstdio>
#include <string>

#include "kestrum/kestrum.h"

namespace {

std::string KeyName(vok::KeyCode key) {
    using vok::KeyCode;
    const int k = int(key);
    if (key >= KeyCode::A && key <= KeyCode::Z) return std::string(1, char('A' + k - int(KeyCode::A)));
    if (key >= KeyCode::Digit0 && key <= KeyCode::Digit9) return std::string(1, char('0' + k - int(KeyCode::Digit0)));
    if (key >= KeyCode::F1 && key <= KeyCode::F12) return "F" + std::to_string(k - int(KeyCode::F1) + 1);
    switch (key) {
    case KeyCode::Up: return "Up";
    case KeyCode::Down: return "Down";
    case KeyCode::Left: return "Left";
    case KeyCode::Right: return "Right";
    case KeyCode::Space: return "Space";
    case KeyCode::Shift: return "Shift";
    case KeyCode::Control: return "Ctrl";
    case KeyCode::Alt: return "Alt";
    case KeyCode::AltGr: return "AltGr";
    case KeyCode::LeftShift: return "LShift";
    case KeyCode::RightShift: return "RShift";
    case KeyCode::LeftControl: return "LCtrl";
    case KeyCode::RightControl: return "RCtrl";
    case KeyCode::LeftAlt: return "LAlt";
    case KeyCode::RightAlt: return "RAlt";
    case KeyCode::LeftSuper: return "LSuper";
    case KeyCode::RightSuper: return "RSuper";
    case KeyCode::Enter: return "Enter";
    case KeyCode::Escape: return "Esc";
    default: return "#" + std::to_string(k);
    }
}

class InputExample : public vok::Kestrum {
public:
    InputExample() { applicationName = "Input"; }

    bool OnCreate() override { return true; }

    bool OnFrame(float) override {
        const vok::Rgba white(255, 255, 255), grey(110, 110, 120), yellow(255, 220, 60);
        FillRectangle(0, 0, CanvasWidth(), CanvasHeight(), vok::Rgba(20, 24, 32));

        std::string held;
        for (int k = 1; k < 256; ++k) {
            const vok::KeyCode key = vok::KeyCode(k);
            if (KeyState(key).wentDown) lastKey = KeyName(key);
            if (KeyState(key).isDown) held += KeyName(key) + " ";
        }
        QueueText({8, 8}, "Held: " + held, white, {1, 1});
        QueueText({8, 20}, "Last pressed: " + lastKey, white, {1, 1});

        // The wheel reports 120 per notch; the bar grows from the middle, right for up.
        wheel += WheelDelta() / 120;
        QueueText({8, 32}, "Wheel: " + std::to_string(wheel), white, {1, 1});
        const int32_t bar = wheel * 4, middle = CanvasWidth() / 2;
        FillRectangle(bar >= 0 ? middle : middle + bar, 34, bar >= 0 ? bar : -bar, 6, yellow);

        const char* buttons[] = {"L", "R", "M"};
        for (int32_t b = 0; b < 3; ++b) {
            const bool down = MouseButtonState(b).isDown;
            FillRectangle(8 + b * 28, 48, 24, 16, down ? yellow : grey);
            QueueText({float(16 + b * 28), 52}, buttons[b], down ? vok::Rgba(0, 0, 0) : white, {1, 1});
        }
        QueueText({100, 52}, IsPointerOverWindow() ? "pointer inside" : "pointer outside", white, {1, 1});

        ShowWindowControl(white);
        ShowTypedText(white);

        const vok::Int2 p = PointerPosition();
        FillRectangle(p.x - 6, p.y, 13, 1, yellow);
        FillRectangle(p.x, p.y - 6, 1, 13, yellow);
        const std::string where = std::to_string(p.x) + ", " + std::to_string(p.y);
        QueueText({8, float(CanvasHeight() - 12)}, "Pointer: " + where, white, {1, 1});
        SaveScreenshotOnKey();
        return true;
    }

private:
    // The pointer lock with the motion it added up, the window's scale and full screen.
    void ShowWindowControl(vok::Rgba colour) {
        using vok::KeyCode;
        if (KeyState(KeyCode::L).wentDown) SetPointerLock(!IsPointerLocked());
        for (int32_t n = 1; n <= 3; ++n)
            if (KeyState(KeyCode(int(KeyCode::Digit0) + n)).wentDown) SetWindowScale(n, n);
        if (KeyState(KeyCode::F11).wentDown) SetFullscreen(!IsFullscreen());
        const vok::Int2 moved = PointerDelta();
        lookX += moved.x;
        lookY += moved.y;
        const std::string lock = IsPointerLocked() ? "on" : "off";
        QueueText({8, 72}, "Lock (L): " + lock + ", moved " + std::to_string(lookX) + ", " + std::to_string(lookY),
                  colour, {1, 1});
        const vok::Int2 scale = PixelScale();
        QueueText({8, 84},
                  "Scale (1-3): " + std::to_string(scale.x) + "x" + std::to_string(scale.y) +
                      (IsFullscreen() ? " full (F11)" : " window (F11)"),
                  colour, {1, 1});
    }

    // The last characters typed, and the code points of those beyond ASCII.
    void ShowTypedText(vok::Rgba colour) {
        typed += TypedText();
        // Keeps the last 20 characters: drops whole UTF-8 sequences from the front.
        std::size_t characters = 0;
        for (const char c : typed) characters += (uint8_t(c) & 0xC0) != 0x80;
        while (characters > 20) {
            typed.erase(0, 1);
            while (!typed.empty() && (uint8_t(typed[0]) & 0xC0) == 0x80) typed.erase(0, 1);
            --characters;
        }
        QueueText({8, 96}, "Typed: " + typed, colour, {1, 1});
        std::string codes;
        for (std::size_t at = 0; at < typed.size();) {
            const uint8_t lead = uint8_t(typed[at]);
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
            for (int k = 1; k < length && at + std::size_t(k) < typed.size(); ++k)
                code = code << 6 | (uint8_t(typed[at + std::size_t(k)]) & 0x3Fu);
            at += std::size_t(length);
            if (code < 0x80) continue;
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X ", unsigned(code));
            codes += name;
        }
        QueueText({8, 108}, codes, colour, {1, 1});
    }

    std::string typed;
    int32_t lookX = 0;
    int32_t lookY = 0;
    std::string lastKey = "none";
    int32_t wheel = 0;
};

}  // namespace

int main() {
    InputExample example;
    if (example.Configure(240, 160, 3, 3, false, true, false) != vok::Status::Succeeded) return 1;
    // A key tapped between two frames still counts.
    example.KeepShortPresses(true);
    return example.Run() == vok::Status::Succeeded ? 0 : 1;
}

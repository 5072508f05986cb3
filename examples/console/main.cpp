// Opens the engine's console over a moving backdrop. Type "help" for the commands;
// Escape hides the console and F1 brings it back.
#include <cmath>
#include <string>

#include "kestrum/kestrum.h"

namespace {

// Shows a console over moving bands and answers a few typed commands. OnCreate opens the console
// and greets; OnFrame draws the backdrop and opens the console again on F1 while it is hidden.
// OnConsoleInput splits each line into a command and its rest and writes the answer to the
// console's stream. The quit command only sets a flag, which ends the run when OnFrame next
// returns it.
class ConsoleExample : public vok::Kestrum {
public:
    ConsoleExample() { applicationName = "Console"; }

    bool OnCreate() override {
        OpenConsole(vok::KeyCode::Escape, false);
        ConsoleStream() << "Kestrum console\n"
                        << "Type help and press Enter for the commands.\n\n";
        return true;
    }

    bool OnFrame(float elapsed) override {
        seconds += elapsed;
        DrawBackdrop();
        if (!IsConsoleShown() && KeyState(vok::KeyCode::F1).wentDown) OpenConsole(vok::KeyCode::Escape, false);
        SaveScreenshotOnKey();
        return !quitRequested;
    }

    bool OnConsoleInput(std::string& text) override {
        const std::string command = text.substr(0, text.find(' '));
        // "echo hi there" gives "hi there". A command without a space fills the whole text, and
        // cutting one past its end would throw, so the rest is then empty.
        const std::string rest = command.size() < text.size() ? text.substr(command.size() + 1) : std::string();
        std::stringstream& out = ConsoleStream();
        if (command == "help") {
            out << "help        this list\n"
                << "clear       empty the console\n"
                << "echo TEXT   write TEXT back\n"
                << "chars       show every character of the font\n"
                << "quit        end the program\n"
                << "Up and Down recall earlier commands; Escape hides the console, F1 shows it.\n";
        } else if (command == "clear") {
            console.Clear();
        } else if (command == "echo") {
            out << rest << "\n";
        } else if (command == "chars") {
            // Breaks the line after codes 63 and 95, giving rows of 32, 32 and 31 characters; the
            // last row is ended below.
            for (int c = 32; c < 127; ++c) out << char(c) << (c % 32 == 31 ? "\n" : "");
            out << "\n";
        } else if (command == "quit") {
            quitRequested = true;
        } else if (!command.empty()) {
            out << "unknown command: " << command << " (try help)\n";
        }
        return !text.empty();
    }

private:
    // Slowly moving vertical bands, so the console's translucent background shows.
    void DrawBackdrop() {
        const int32_t w = CanvasWidth();
        const int32_t h = CanvasHeight();
        // Runs from 0 to 63 at 20 pixels a second. The four bands repeat every 64 pixels, so the
        // jump back to 0 does not show.
        const int32_t shift = vok::TruncateToInt(std::fmod(seconds * 20.0f, 64.0f));
        // Starts 64 to the left so that the largest shift still leaves no gap at the left edge.
        for (int32_t x = -64; x < w; x += 16) {
            // Adding 64 keeps the remainder from going negative: x = -64 gives band 0 and x = -16
            // band 3, for levels from 40 to 130.
            const int32_t band = ((x + 64) / 16) % 4;
            const uint8_t level = uint8_t(40 + band * 30);
            FillRectangle(x + shift, 0, 16, h, vok::Rgba(level, uint8_t(level / 2), 20));
        }
    }

    float seconds = 0.0f;
    bool quitRequested = false;
};

}  // namespace

int main() {
    ConsoleExample example;
    if (example.Configure(360, 240, 2, 2, false, true, false) != vok::Status::Succeeded) return 1;
    // A key tapped between two frames still counts.
    example.KeepShortPresses(true);
    if (example.Run() != vok::Status::Succeeded) return 1;
    return 0;
}

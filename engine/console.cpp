#include "kestrum/kestrum.h"

namespace vok {

// Placeholders until the console lands.
void Kestrum::TextEntryStep() {}
void Kestrum::ConsoleStep() {}

void Kestrum::OpenConsole(KeyCode closeKey, bool freezesTime) {
    consoleCloseKey = closeKey;
    consoleFreezesTime = freezesTime;
    consoleShown = true;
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

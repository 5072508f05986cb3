#include <gtest/gtest.h>

#include "doubles.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

using Keys = std::vector<KeyCode>;

// An engine with its key table, text entry on at `text` with the cursor at `cursor`.
struct EntryFixture {
    EngineProbe engine;
    EntryFixture(const std::string& text, int32_t cursor) {
        engine.BuildFontSheet();
        engine.StartTextEntry(text);
        engine.entryCursor = cursor;
    }
    // One frame in which `keys` went down, with Shift held or not.
    void Frame(const Keys& keys, bool shift = false) {
        for (ButtonState& state : engine.keyStates) state = {};
        for (KeyCode key : keys) engine.keyStates[uint8_t(key)] = {true, false, true};
        engine.keyStates[uint8_t(KeyCode::Shift)].isDown = shift;
        engine.TextEntryStep();
    }
};

struct EditCase {
    const char* name;
    std::string text;
    int32_t cursor;
    std::vector<Keys> frames;
    bool shift;
    std::string wantText;
    int32_t wantCursor;
};

class TextEntryEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(TextEntryEdits, EditTheLineAtTheCursor) {
    const EditCase& c = GetParam();
    EntryFixture f(c.text, c.cursor);
    for (const Keys& keys : c.frames) f.Frame(keys, c.shift);
    EXPECT_EQ(f.engine.EntryText(), c.wantText);
    EXPECT_EQ(f.engine.EntryCursor(), c.wantCursor);
    EXPECT_TRUE(f.engine.IsTextEntryOn());
}

using K = KeyCode;
INSTANTIATE_TEST_SUITE_P(
    Cases, TextEntryEdits,
    ::testing::Values(
        EditCase{"ShiftedDigitTwoIsTheDoubleQuote", "", 0, {{K::Digit2}}, true, "\"", 1},
        EditCase{"PadDigitIgnoresShift", "", 0, {{K::Pad5}}, true, "5", 1},
        EditCase{"PadDigitPlain", "", 0, {{K::Pad5}}, false, "5", 1},
        EditCase{"PlainAndShiftedPunctuation", "", 0, {{K::Oem5}, {K::Space}, {K::Period}}, false, "\\ .", 3},
        EditCase{"ShiftedPunctuation", "", 0, {{K::Oem5}, {K::Oem3}, {K::Minus}}, true, "|@_", 3},
        EditCase{"SameFrameKeysTypeInTableOrder", "", 0, {{K::Space, K::B, K::A}}, false, "ab ", 3},
        EditCase{"TypesAtTheCursor", "hllo", 1, {{K::E}}, false, "hello", 2},
        EditCase{"TypingThenLeftThenBackspaceInOneFrame", "xy", 2, {{K::A, K::Left, K::Backspace}}, false, "xa", 1},
        EditCase{"LeftStopsAtZero", "ab", 1, {{K::Left}, {K::Left}}, false, "ab", 0},
        EditCase{"RightStopsAtTheEnd", "ab", 1, {{K::Right}, {K::Right}}, false, "ab", 2},
        EditCase{"BackspaceRemovesBeforeTheCursor", "abc", 2, {{K::Backspace}}, false, "ac", 1},
        EditCase{"BackspaceAtZeroChangesNothing", "abc", 0, {{K::Backspace}}, false, "abc", 0},
        EditCase{"DeleteRemovesAtTheCursor", "abc", 1, {{K::Delete}}, false, "ac", 1},
        EditCase{"DeleteAtTheEndChangesNothing", "abc", 3, {{K::Delete}}, false, "abc", 3},
        EditCase{"KeysThatTypeNothing", "ab", 1, {{K::F2, K::Tab, K::Control, K::Escape}}, false, "ab", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextEntry, HoldingAKeyTypesItOnce) {
    EntryFixture f("", 0);
    f.Frame({KeyCode::Q});
    f.engine.keyStates[uint8_t(KeyCode::Q)] = {false, false, true};
    f.engine.TextEntryStep();
    EXPECT_EQ(f.engine.EntryText(), "q");
}

TEST(TextEntry, CursorLeftOutsideTheTextByUserCodeIsBroughtBackBeforeEditing) {
    EntryFixture f("abc", 3);
    f.engine.entryText = "a";
    f.Frame({KeyCode::B});
    EXPECT_EQ(f.engine.EntryText(), "ab");
    EXPECT_EQ(f.engine.EntryCursor(), 2);
}

// Walks the history as a user would: each step is one key and the line it leaves.
TEST(TextEntry, UpAndDownWalkTheHistoryAndStopAtItsEnds) {
    EntryFixture f("typed", 5);
    f.engine.commandHistory = {"older", "newer"};
    f.engine.historyPosition = f.engine.commandHistory.end();
    const std::pair<KeyCode, std::string> steps[] = {
        {KeyCode::Up, "newer"}, {KeyCode::Up, "older"}, {KeyCode::Up, "older"},
        {KeyCode::Down, "newer"}, {KeyCode::Down, ""},
    };
    for (const auto& [key, line] : steps) {
        f.Frame({key});
        EXPECT_EQ(f.engine.EntryText(), line);
        EXPECT_EQ(f.engine.EntryCursor(), int32_t(line.size()));
    }
    EXPECT_EQ(f.engine.historyPosition, f.engine.commandHistory.end());
    f.engine.entryText = "again";
    f.engine.entryCursor = 2;
    f.Frame({KeyCode::Down});
    EXPECT_EQ(f.engine.EntryText(), "again") << "Down at the end does nothing";
    EXPECT_EQ(f.engine.EntryCursor(), 2);
}

TEST(TextEntry, UpAndDownWithoutHistoryDoNothing) {
    EntryFixture f("ab", 1);
    f.Frame({KeyCode::Up});
    f.Frame({KeyCode::Down});
    EXPECT_EQ(f.engine.EntryText(), "ab");
    EXPECT_EQ(f.engine.EntryCursor(), 1);
}

TEST(TextEntry, EnterInTheConsoleEchoesAndKeepsTheLineOnlyWhenTheHookSaysSo) {
    for (const bool keep : {false, true}) {
        EntryFixture f("hello", 5);
        f.engine.consoleShown = true;
        std::vector<std::string> seen;
        if (keep) {
            f.engine.onConsoleInput = [&](std::string& text) {
                seen.push_back(text);
                return true;
            };
        }
        ::testing::internal::CaptureStdout();
        f.Frame({KeyCode::Enter});
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), ">hello\n");
        EXPECT_EQ(f.engine.EntryText(), "");
        EXPECT_EQ(f.engine.EntryCursor(), 0);
        EXPECT_TRUE(f.engine.IsTextEntryOn());
        if (keep) {
            EXPECT_EQ(seen, std::vector<std::string>{"hello"});
            EXPECT_EQ(f.engine.commandHistory, std::list<std::string>{"hello"});
            EXPECT_EQ(f.engine.historyPosition, f.engine.commandHistory.end());
        } else {
            EXPECT_TRUE(f.engine.commandHistory.empty());
        }
        f.Frame({KeyCode::Up});
        EXPECT_EQ(f.engine.EntryText(), keep ? "hello" : "");
    }
}

TEST(TextEntry, EnterWithoutTheConsoleHandsTheTextOverAndEndsEntry) {
    EntryFixture f("name", 2);
    std::vector<std::string> entered;
    f.engine.onTextEntered = [&](std::string& text) { entered.push_back(text); };
    ::testing::internal::CaptureStdout();
    f.Frame({KeyCode::Enter});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(entered, std::vector<std::string>{"name"});
    EXPECT_FALSE(f.engine.IsTextEntryOn());
    EXPECT_EQ(f.engine.EntryText(), "name");
    EXPECT_EQ(f.engine.EntryCursor(), 2);
}

}  // namespace
}  // namespace vok::testing

/*
 * Drives the engine's line editor through simulated input frames and checks the text, the cursor
 * and whether entry is still on. EntryFixture starts entry at a given text and cursor, and its
 * Frame turns a set of keys into fresh presses before StepInput applies them. The table-driven
 * cases cover typing and cursor editing, and the tests after them cover history, Enter with and
 * without the console, and UTF-8 text reported by the platform. A fixture's engine keeps its line
 * and history from one frame to the next, so the order of frames within a test matters.
 */
#include <gtest/gtest.h>

#include "doubles.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

using Keys = std::vector<KeyCode>;

// An engine with its key table, text entry on at `text` with the cursor at `cursor`.
struct EntryFixture {
    EngineProbe engine;
    EntryFixture(const std::string& text, int32_t cursor, bool console = false) {
        engine.BuildFontSheet();
        if (console) engine.OpenConsole(KeyCode::F1, false);
        engine.StartTextEntry(text);
        // StartTextEntry is given only the text, so the cursor is placed by a second call, which
        // must come after it.
        engine.EditEntry(text, cursor);
    }
    // One frame in which `keys` went down, with Shift held or not: everything is released
    // (a frame of its own), then the keys are pressed.
    void Frame(const Keys& keys, bool shift = false) {
        // Without this released frame, a key used in two frames running would count as held and
        // act only once. LeftStopsAtZero, for example, presses Left twice and needs two separate
        // presses.
        engine.ReleaseAllInputs();
        engine.DeriveInputStates();
        for (KeyCode key : keys) engine.FeedKey(key, true);
        engine.FeedKey(KeyCode::Shift, shift);
        engine.StepInput();
    }
};

struct EditCase {
    const char* name;
    std::string text;
    int32_t cursor;
    // The outer list is a sequence of frames and each inner list holds the keys that go down
    // together in one of them. `shift` applies to all the frames of a case.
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
// Within a frame, characters are typed before the editing keys act, whatever order the keys are
// listed in. In TypingThenLeftThenBackspaceInOneFrame, "xy" with the cursor at 2 becomes "xya" at
// 3, Left moves to 2, and Backspace removes the y, leaving "xa" at 1.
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
    // StepInput is called directly because Frame would release Q first and make this a second
    // press.
    f.engine.StepInput();  // still held
    EXPECT_EQ(f.engine.EntryText(), "q");
}

TEST(TextEntry, CursorLeftOutsideTheTextByUserCodeIsBroughtBackBeforeEditing) {
    EntryFixture f("abc", 3);
    // Shortens the line to one character but leaves the cursor at 3. It has to be brought back to
    // 1 before the b goes in, which gives "ab" with the cursor at 2.
    f.engine.EditEntry("a", 3);
    f.Frame({KeyCode::B});
    EXPECT_EQ(f.engine.EntryText(), "ab");
    EXPECT_EQ(f.engine.EntryCursor(), 2);
}

// Walks the history as a user would: each step is one key and the line it leaves. The
// console keeps the lines its hook accepts.
TEST(TextEntry, UpAndDownWalkTheHistoryAndStopAtItsEnds) {
    EntryFixture f("", 0, true);
    f.engine.onConsoleInput = [](std::string&) { return true; };
    ::testing::internal::CaptureStdout();
    for (const char* line : {"older", "newer"}) {
        // The cursor is at 0, yet Enter takes the whole line, as the echoed output below shows.
        f.engine.EditEntry(line, 0);
        f.Frame({KeyCode::Enter});
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ">older\n>newer\n");
    f.engine.EditEntry("typed", 5);
    // The walk starts after the newest line. The third Up stays on "older", and the last Down
    // moves past "newer" to an empty line; the unfinished "typed" does not come back.
    const std::pair<KeyCode, std::string> steps[] = {
        {KeyCode::Up, "newer"}, {KeyCode::Up, "older"}, {KeyCode::Up, "older"},
        {KeyCode::Down, "newer"}, {KeyCode::Down, ""},
    };
    for (const auto& [key, line] : steps) {
        f.Frame({key});
        EXPECT_EQ(f.engine.EntryText(), line);
        EXPECT_EQ(f.engine.EntryCursor(), int32_t(line.size()));
    }
    // The cursor sits inside the word on purpose: a recalled line puts it at the end, so a cursor
    // still at 2 shows that Down left the line alone.
    f.engine.EditEntry("again", 2);
    f.Frame({KeyCode::Down});
    EXPECT_EQ(f.engine.EntryText(), "again") << "Down at the end does nothing";
    EXPECT_EQ(f.engine.EntryCursor(), 2);
    f.Frame({KeyCode::Up});
    EXPECT_EQ(f.engine.EntryText(), "newer") << "Up from the end recalls the newest line";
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
        EntryFixture f("hello", 5, true);
        std::vector<std::string> seen;
        // Without a hook the line is still echoed and cleared, but it does not enter the history.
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
        EXPECT_EQ(seen, keep ? std::vector<std::string>{"hello"} : std::vector<std::string>{});
        // The history holds the line only when kept, and its place is after its end.
        f.Frame({KeyCode::Up});
        EXPECT_EQ(f.engine.EntryText(), keep ? "hello" : "");
        // With one kept line the second Up stays on "hello", and Down then goes past it to an
        // empty line. With nothing kept, the line is empty throughout.
        f.Frame({KeyCode::Up});
        EXPECT_EQ(f.engine.EntryText(), keep ? "hello" : "");
        f.Frame({KeyCode::Down});
        EXPECT_EQ(f.engine.EntryText(), "");
    }
}

TEST(TextEntry, EnterWithoutTheConsoleHandsTheTextOverAndEndsEntry) {
    EntryFixture f("name", 2);
    std::vector<std::string> entered;
    f.engine.onTextEntered = [&](std::string& text) { entered.push_back(text); };
    ::testing::internal::CaptureStdout();
    f.Frame({KeyCode::Enter});
    // The echo belongs to the console, so nothing is printed here. The text and cursor also stay
    // as they were instead of being cleared, and only entry itself ends.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(entered, std::vector<std::string>{"name"});
    EXPECT_FALSE(f.engine.IsTextEntryOn());
    EXPECT_EQ(f.engine.EntryText(), "name");
    EXPECT_EQ(f.engine.EntryCursor(), 2);
}

// Text that the platform reports (the layout's and compose's characters, UTF-8) replaces
// the key table; the line is edited by characters, not bytes, and control characters in
// the reported text are left out.
TEST(TypedText, EntersTheReportedCharactersAndEditsByCodePoint) {
    // The é takes two bytes, so the text is three bytes but two characters, and cursor 2 is its
    // end.
    EntryFixture f("n\xC3\xA9", 2);
    EXPECT_EQ(f.engine.EntryCursor(), 2);
    // The frames run on one engine, each starting from the line the one before left. The \b in the
    // first must not act as Backspace, or the ß would be gone. In the last, the reported character
    // goes in at 0 and moves the cursor to 1 before Right takes it past the é to 2.
    const struct {
        const char* typed;
        Keys keys;
        std::string wantText;
        int32_t wantCursor;
    } frames[] = {
        {"\xC3\x9F\r\b\t", {KeyCode::S}, "n\xC3\xA9\xC3\x9F", 3},  // the key S typed ß: only ß
        {"", {KeyCode::Left, KeyCode::Left}, "n\xC3\xA9\xC3\x9F", 2},
        {"\xE2\x82\xAC", {}, "n\xC3\xA9\xE2\x82\xAC\xC3\x9F", 3},
        {"", {KeyCode::Backspace}, "n\xC3\xA9\xC3\x9F", 2},
        {"", {KeyCode::Delete}, "n\xC3\xA9", 2},
        {"", {KeyCode::Left, KeyCode::Backspace}, "\xC3\xA9", 0},
        {"\xF0\x9F\x98\x80", {KeyCode::Right}, "\xF0\x9F\x98\x80\xC3\xA9", 2},
    };
    for (const auto& frame : frames) {
        f.engine.ReleaseAllInputs();
        f.engine.DeriveInputStates();
        for (KeyCode key : frame.keys) f.engine.FeedKey(key, true);
        // The text is fed after the releasing frame and before StepInput, so that it belongs to
        // the same frame as the keys.
        f.engine.FeedText(frame.typed);
        f.engine.StepInput();
        EXPECT_EQ(f.engine.EntryText(), frame.wantText) << frame.typed;
        EXPECT_EQ(f.engine.EntryCursor(), frame.wantCursor) << frame.typed;
    }
    EXPECT_EQ(f.engine.TypedText(), "\xF0\x9F\x98\x80");
    // Reported text lasts for one frame: deriving the next frame's states with nothing new fed
    // leaves it empty, so it is not typed twice.
    f.engine.DeriveInputStates();
    EXPECT_EQ(f.engine.TypedText(), "");
}

}  // namespace
}  // namespace vok::testing

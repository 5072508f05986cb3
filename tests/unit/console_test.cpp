#include <gtest/gtest.h>

#include "doubles.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

// A 720 x 480 canvas with a shown console, in a view of the given size, as the frame
// step leaves it before ConsoleStep.
struct ConsoleFixture {
    EngineProbe engine;
    explicit ConsoleFixture(Int2 view = {1440, 960}) {
        engine.Configure(720, 480, 2, 2, false, false, false);
        engine.BuildFontSheet();
        engine.AddLayer(720, 480);
        engine.frameViewExtent = view;
        engine.OpenConsole(KeyCode::F1, false);
    }
    void Step() {
        engine.layerStack[0].decalQueue.clear();
        engine.ConsoleStep();
    }
    const std::vector<DecalDraw>& Queue() { return engine.layerStack[0].decalQueue; }
};

TEST(Console, SizesItselfInViewPixelsOfTheLatchedView) {
    ConsoleFixture f;
    f.engine.viewExtent = {64, 64};  // a resize not yet latched for this frame
    f.Step();
    EXPECT_EQ(f.engine.consoleTextScale, (Float2{0.5f, 1.0f}));
    EXPECT_EQ(f.engine.consoleSize, (Int2{178, 56}));
    EXPECT_EQ(f.engine.consoleLines, std::vector<std::string>(56));
    EXPECT_EQ(f.engine.consoleCursor, (Int2{0, 0}));
}

struct StreamCase {
    const char* name;
    Int2 view;
    std::string written;
    std::vector<std::string> wantLines;  // the first lines; the rest are empty
    Int2 wantCursor;
};

class ConsoleStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ConsoleStreams, DrainIntoWrappedScrolledLines) {
    const StreamCase& c = GetParam();
    ConsoleFixture f(c.view);
    f.engine.ConsoleStream() << c.written;
    f.Step();
    std::vector<std::string> want = c.wantLines;
    want.resize(f.engine.consoleLines.size());
    EXPECT_EQ(f.engine.consoleLines, want);
    EXPECT_EQ(f.engine.consoleCursor, c.wantCursor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleStreams,
    ::testing::Values(
        StreamCase{"LongRunWrapsAtTheColumnCount",
                   {1440, 960},
                   std::string(200, 'x'),
                   {std::string(178, 'x'), std::string(22, 'x')},
                   {22, 1}},
        StreamCase{"FullLineThenLineFeedLeavesAnEmptyLine",
                   {1440, 960},
                   std::string(178, 'y') + "\nz",
                   {std::string(178, 'y'), "", "z"},
                   {1, 2}},
        StreamCase{"UnprintableBytesAreDropped", {1440, 960}, "a\tb\rc\x7f" "d\x01\xff" "e\n", {"abcde"}, {0, 1}},
        // A 48 x 112 view: 4 columns, 3 rows.
        StreamCase{"PassingTheLastRowScrollsUp", {48, 112}, "a\nb\nc\nd", {"b", "c", "d"}, {1, 2}},
        StreamCase{"ScrollingLeavesTheLastLineEmpty", {48, 112}, "a\nb\nc\n", {"b", "c", ""}, {0, 2}},
        StreamCase{"WrapAndScrollTogether", {48, 112}, "abcdefghijklm", {"efgh", "ijkl", "m"}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Console, KeepsWritingAfterDrainingAndHoldsTextWhileHidden) {
    ConsoleFixture f;
    f.engine.ConsoleStream() << "one\n";
    f.Step();
    f.engine.ConsoleStream() << "two";
    f.Step();
    f.engine.consoleShown = false;
    f.engine.ConsoleStream() << "three";
    f.engine.consoleShown = true;
    f.Step();
    EXPECT_EQ(f.engine.consoleLines[0], "one");
    EXPECT_EQ(f.engine.consoleLines[1], "twothree");
}

TEST(Console, ResizeThatChangesTheRowCountEmptiesIt) {
    ConsoleFixture f;
    f.engine.ConsoleStream() << "kept\nline";
    f.Step();
    f.engine.frameViewExtent = {800, 960};  // columns only
    f.Step();
    EXPECT_EQ(f.engine.consoleSize, (Int2{98, 56}));
    EXPECT_EQ(f.engine.consoleLines[0], "kept");
    EXPECT_EQ(f.engine.consoleCursor, (Int2{4, 1}));

    f.engine.frameViewExtent = {800, 480};
    f.Step();
    EXPECT_EQ(f.engine.consoleSize, (Int2{98, 26}));
    EXPECT_EQ(f.engine.consoleLines, std::vector<std::string>(26));
    EXPECT_EQ(f.engine.consoleCursor, (Int2{0, 0}));
}

// Below 80 view pixels there is no row: only the background is drawn and the text
// waits in the stream until the console has rows again.
TEST(Console, ViewTooSmallForARowDrawsNoLinesAndKeepsTheStream) {
    for (const Int2 view : {Int2{1440, 79}, Int2{1440, 64}, Int2{1440, 8}, Int2{0, 0}}) {
        ConsoleFixture f({1440, 960});
        f.engine.ConsoleStream() << "before";
        f.Step();
        f.engine.frameViewExtent = view;
        f.engine.ConsoleStream() << "\nwaiting";
        f.Step();
        EXPECT_LE(f.engine.consoleSize.y, 0);
        EXPECT_TRUE(f.engine.consoleLines.empty());
        ASSERT_EQ(f.Queue().size(), 1u) << "background only";
        EXPECT_EQ(f.Queue()[0].decal, nullptr);

        f.engine.frameViewExtent = {1440, 960};
        f.Step();
        EXPECT_EQ(f.engine.consoleLines[0], "");
        EXPECT_EQ(f.engine.consoleLines[1], "waiting");
    }
}

// The queue holds background, lines, cursor and prompt, in that order, each as the
// public queue operations make them from the console's geometry.
TEST(Console, QueuesBackgroundLinesCursorAndPromptInOrder) {
    ConsoleFixture f;
    f.engine.ConsoleStream() << "ab\n\nc";
    f.engine.entryText = "xyz";
    f.engine.entryCursor = 1;
    f.engine.decalBlendMode = BlendMode::Add;
    f.Step();
    EXPECT_EQ(f.engine.decalBlendMode, BlendMode::Alpha);

    ConsoleFixture reference;
    reference.engine.AddLayer(720, 480);
    reference.engine.SetActiveLayer(1);
    reference.engine.decalBlendMode = BlendMode::Add;
    const std::array<Float2, 4> noTexture{};
    reference.engine.QueueColouredQuad({{{0, 0}, {0, 480}, {720, 480}, {720, 0}}}, noTexture,
                                       {Rgba(0, 0, 127, 127), Rgba(0, 0, 63, 127), Rgba(0, 0, 63, 127),
                                        Rgba(0, 0, 63, 127)});
    reference.engine.decalBlendMode = BlendMode::Alpha;
    const Rgba white(255, 255, 255, 255);
    reference.engine.QueueText({4, 8}, "ab", white, {0.5f, 1});
    reference.engine.QueueText({4, 24}, "c", white, {0.5f, 1});
    const Rgba teal(0, 128, 128, 255);
    reference.engine.QueueColouredQuad({{{12, 448}, {12, 456}, {16, 456}, {16, 448}}}, noTexture,
                                       {teal, teal, teal, teal});
    reference.engine.QueueText({4, 448}, ">xyz", Rgba(255, 255, 0, 255), {0.5f, 1});

    const auto& got = f.Queue();
    const auto& want = reference.engine.layerStack[1].decalQueue;
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(got.size(), 1u + 3u + 1u + 4u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].decal == nullptr, want[i].decal == nullptr) << "draw " << i;
        EXPECT_EQ(got[i].positions, want[i].positions) << "draw " << i;
        EXPECT_EQ(got[i].texCoords, want[i].texCoords) << "draw " << i;
        EXPECT_EQ(got[i].tints, want[i].tints) << "draw " << i;
        EXPECT_EQ(got[i].blendMode, want[i].blendMode) << "draw " << i;
    }
}

TEST(Console, CloseKeyHidesItEndsEntryAndDrawsNothing) {
    ConsoleFixture f;
    f.engine.OpenConsole(KeyCode::Escape, true);
    f.engine.entryText = "half";
    f.engine.entryCursor = 2;
    f.engine.keyStates[uint8_t(KeyCode::F1)].wentDown = true;
    f.Step();
    EXPECT_TRUE(f.engine.IsConsoleShown()) << "only the chosen key closes it";

    f.engine.keyStates[uint8_t(KeyCode::Escape)].wentDown = true;
    f.Step();
    EXPECT_FALSE(f.engine.IsConsoleShown());
    EXPECT_FALSE(f.engine.IsTextEntryOn());
    EXPECT_FALSE(f.engine.consoleFreezesTime);
    EXPECT_TRUE(f.Queue().empty());
    EXPECT_EQ(f.engine.EntryText(), "half");
    EXPECT_EQ(f.engine.EntryCursor(), 2);
}

// A program that opens the console on the key that closes it: the press that opened it
// does not close it; a second press, after a release, does.
TEST(Console, TheKeyThatOpenedItClosesItOnlyAfterARelease) {
    EngineProbe engine;
    engine.Configure(720, 480, 2, 2, false, false, false);
    std::vector<bool> shown;
    engine.onCreate = [] { return true; };
    engine.onFrame = [&](float) {
        shown.push_back(engine.IsConsoleShown());  // as the previous frame left it
        if (engine.KeyState(KeyCode::F1).wentDown && !engine.IsConsoleShown()) engine.OpenConsole(KeyCode::F1, false);
        return true;
    };
    auto key = [](KeyCode k, bool down) { return [=](Kestrum& e) { e.FeedKey(k, down); }; };
    ScriptedPlatform& platform = Platform();
    platform.At(1, key(KeyCode::F1, true));
    platform.At(3, key(KeyCode::F1, false));
    platform.At(4, key(KeyCode::F1, true));
    platform.stopAfterFrames = 6;
    ASSERT_EQ(engine.Run(), Status::Succeeded);
    EXPECT_EQ(shown, (std::vector<bool>{false, false, true, true, true, false}));
}

// Through whole frames: a frozen clock while open, typing and Enter, then the close key
// in the same frame as a letter, which the text-entry step has already typed.
TEST(Console, RunsInTheFrameLoop) {
    EngineProbe engine;
    engine.Configure(720, 480, 2, 2, false, false, false);
    std::vector<float> elapsed;
    std::vector<std::string> commands;
    engine.onCreate = [&] {
        engine.OpenConsole(KeyCode::F1, true);
        engine.ConsoleStream() << "Hello";
        return true;
    };
    engine.onFrame = [&](float t) {
        elapsed.push_back(t);
        return true;
    };
    engine.onConsoleInput = [&](std::string& text) {
        commands.push_back(text);
        return true;
    };
    auto key = [](KeyCode k, bool down) { return [=](Kestrum& e) { e.FeedKey(k, down); }; };
    ScriptedPlatform& platform = Platform();
    platform.At(1, key(KeyCode::H, true));
    platform.At(2, key(KeyCode::H, false));
    platform.At(2, key(KeyCode::I, true));
    platform.At(3, key(KeyCode::I, false));
    platform.At(3, key(KeyCode::Enter, true));
    platform.At(4, key(KeyCode::Enter, false));
    platform.At(4, key(KeyCode::A, true));
    platform.At(4, key(KeyCode::F1, true));
    platform.stopAfterFrames = 6;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(engine.Run(), Status::Succeeded);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ">hi\n");

    EXPECT_EQ(commands, std::vector<std::string>{"hi"});
    EXPECT_EQ(engine.commandHistory, std::list<std::string>{"hi"});
    EXPECT_FALSE(engine.IsConsoleShown());
    EXPECT_FALSE(engine.IsTextEntryOn());
    EXPECT_FALSE(engine.consoleFreezesTime);
    EXPECT_EQ(engine.EntryText(), "a");
    EXPECT_EQ(engine.consoleLines.at(0), "Hello");
    ASSERT_EQ(elapsed.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(elapsed[i], 0.0f) << "frame " << i;

    // The greeting reached the renderer as white glyphs from the font sheet.
    const Decal* sheet = engine.FontSheet().decal.get();
    int whiteGlyphs = 0;
    for (const DecalDraw& d : Renderer().decals) whiteGlyphs += d.decal == sheet && d.tints[0] == Rgba(0xFFFFFFFFu);
    EXPECT_EQ(whiteGlyphs, 5 * 4) << "five letters in each of the four frames that drew the console";
}

}  // namespace
}  // namespace vok::testing

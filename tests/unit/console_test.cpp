#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "doubles.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

const Rgba kWhite(255, 255, 255, 255);
const Rgba kYellow(255, 255, 0, 255);

// The console as it was drawn: the text of each row, read back from the font cells and
// places of its glyphs (white for the lines, yellow for the prompt). A glyph's row comes
// from its top edge, in rows of 8 x scale.y canvas pixels counted from the top.
struct Drawn {
    std::map<int, std::string> lines;  // the rows that hold text
    int promptRow = -1;                // the console's row count; -1 without a prompt
    std::string prompt;
};

char GlyphCharacter(const DecalDraw& glyph) {
    const int column = int(glyph.texCoords[0].x * 128.0f) / 8;
    const int row = int(glyph.texCoords[0].y * 48.0f) / 8;
    return char(32 + row * 16 + column);
}

Drawn ReadBack(const std::vector<DecalDraw>& queue, const Decal* sheet, Int2 canvas, Float2 scale) {
    Drawn drawn;
    for (const DecalDraw& d : queue) {
        if (d.decal != sheet || d.decal == nullptr) continue;
        const float top = (1.0f - d.positions[0].y) / 2.0f * float(canvas.y);
        const int row = int(std::lround(top / (8.0f * scale.y))) - 1;
        if (d.tints[0] == kWhite) drawn.lines[row] += GlyphCharacter(d);
        if (d.tints[0] == kYellow) {
            drawn.promptRow = row + 1;
            drawn.prompt += GlyphCharacter(d);
        }
    }
    return drawn;
}

// A 720 x 480 canvas with a shown console, in a view of the given size latched as the
// frame step leaves it before ConsoleStep.
struct ConsoleFixture {
    EngineProbe engine;
    Int2 view;
    explicit ConsoleFixture(Int2 frameView = {1440, 960}) : view(frameView) {
        engine.Configure(720, 480, 2, 2, false, false, false);
        engine.BuildFontSheet();
        engine.AddLayer(720, 480);
        engine.UseFrameView(view);
        engine.OpenConsole(KeyCode::F1, false);
    }
    void Step() {
        engine.GetLayer(0)->decalQueue.clear();
        engine.ConsoleStep();
    }
    // A frame's input in which `key` went down, with the fixture's view latched.
    void Press(KeyCode key) {
        engine.FeedKey(key, true);
        engine.DeriveInputStates();
        engine.UseFrameView(view);
    }
    void Resize(Int2 frameView) {
        view = frameView;
        engine.UseFrameView(view);
    }
    const std::vector<DecalDraw>& Queue() { return engine.GetLayer(0)->decalQueue; }
    // Glyphs are 8 x 16 view pixels.
    Float2 Scale() const { return {720.0f / float(view.x), 2.0f * 480.0f / float(view.y)}; }
    Drawn Read() { return ReadBack(Queue(), engine.FontSheet().decal.get(), {720, 480}, Scale()); }
    // The lines as drawn; `want` holds the first lines, the rest are empty.
    void ExpectLines(std::vector<std::string> want, int rows) {
        const Drawn drawn = Read();
        std::map<int, std::string> wantRows;
        for (std::size_t i = 0; i < want.size(); ++i)
            if (!want[i].empty()) wantRows[int(i)] = want[i];
        EXPECT_EQ(drawn.lines, wantRows);
        EXPECT_EQ(drawn.promptRow, rows);
    }
};

TEST(Console, SizesItselfInViewPixelsOfTheLatchedView) {
    ConsoleFixture f;
    f.engine.ApplyWindowSize(64, 64);  // a resize not yet latched for this frame
    f.Step();
    f.ExpectLines({}, 56);
    f.engine.ConsoleStream() << std::string(179, 'x');
    f.Step();
    f.ExpectLines({std::string(178, 'x'), "x"}, 56);

    // The first glyph where text of scale (0.5, 1) goes at the start of the first row.
    EngineProbe reference;
    reference.Configure(720, 480, 2, 2, false, false, false);
    reference.BuildFontSheet();
    reference.AddLayer(720, 480);
    reference.UseFrameView({1440, 960});
    reference.QueueText({4, 8}, "x", kWhite, {0.5f, 1});
    ASSERT_FALSE(f.Queue().empty());
    EXPECT_EQ(f.Queue().at(1).positions, reference.GetLayer(0)->decalQueue.at(0).positions);
}

struct StreamCase {
    const char* name;
    Int2 view;
    std::string written;
    std::vector<std::string> wantLines;  // the first lines; the rest are empty
    Int2 wantCursor;
    int rows;
};

class ConsoleStreams : public ::testing::TestWithParam<StreamCase> {};

// The cursor shows where the next character goes.
TEST_P(ConsoleStreams, DrainIntoWrappedScrolledLines) {
    const StreamCase& c = GetParam();
    ConsoleFixture f(c.view);
    f.engine.ConsoleStream() << c.written;
    f.Step();
    f.ExpectLines(c.wantLines, c.rows);

    std::vector<std::string> marked = c.wantLines;
    marked.resize(std::size_t(c.rows));
    ASSERT_EQ(marked[std::size_t(c.wantCursor.y)].size(), std::size_t(c.wantCursor.x));
    marked[std::size_t(c.wantCursor.y)] += "#";
    f.engine.ConsoleStream() << "#";
    f.Step();
    f.ExpectLines(marked, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleStreams,
    ::testing::Values(
        StreamCase{"LongRunWrapsAtTheColumnCount",
                   {1440, 960},
                   std::string(200, 'x'),
                   {std::string(178, 'x'), std::string(22, 'x')},
                   {22, 1},
                   56},
        StreamCase{"FullLineThenLineFeedLeavesAnEmptyLine",
                   {1440, 960},
                   std::string(178, 'y') + "\nz",
                   {std::string(178, 'y'), "", "z"},
                   {1, 2},
                   56},
        StreamCase{"UnprintableBytesAreDropped", {1440, 960}, "a\tb\rc\x7f" "d\x01\xff" "e\n", {"abcde"}, {0, 1}, 56},
        // A 48 x 112 view: 4 columns, 3 rows.
        StreamCase{"PassingTheLastRowScrollsUp", {48, 112}, "a\nb\nc\nd", {"b", "c", "d"}, {1, 2}, 3},
        StreamCase{"ScrollingLeavesTheLastLineEmpty", {48, 112}, "a\nb\nc\n", {"b", "c", ""}, {0, 2}, 3},
        StreamCase{"WrapAndScrollTogether", {48, 112}, "abcdefghijklm", {"efgh", "ijkl", "m"}, {1, 2}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Text written between the frames that draw the console waits in the stream.
TEST(Console, KeepsWritingAfterDrainingAndHoldsTextUntilItIsDrawn) {
    ConsoleFixture f;
    f.engine.ConsoleStream() << "one\n";
    f.Step();
    f.engine.ConsoleStream() << "two";
    f.Step();
    f.engine.ConsoleStream() << "three";
    f.Step();
    f.ExpectLines({"one", "twothree"}, 56);
}

TEST(Console, ResizeThatChangesTheRowCountEmptiesIt) {
    ConsoleFixture f;
    f.engine.ConsoleStream() << "kept\nline";
    f.Step();
    f.Resize({800, 960});  // columns only: 98 of them
    f.Step();
    f.ExpectLines({"kept", "line"}, 56);
    f.engine.ConsoleStream() << std::string(95, 'z');
    f.Step();
    f.ExpectLines({"kept", "line" + std::string(94, 'z'), "z"}, 56);

    f.Resize({800, 480});
    f.Step();
    f.ExpectLines({}, 26);
    f.engine.ConsoleStream() << "#";
    f.Step();
    f.ExpectLines({"#"}, 26);
}

// Below 80 view pixels there is no row: only the background is drawn and the text
// waits in the stream until the console has rows again.
TEST(Console, ViewTooSmallForARowDrawsNoLinesAndKeepsTheStream) {
    for (const Int2 view : {Int2{1440, 79}, Int2{1440, 64}, Int2{1440, 8}, Int2{0, 0}}) {
        ConsoleFixture f({1440, 960});
        f.engine.ConsoleStream() << "before";
        f.Step();
        f.Resize(view);
        f.engine.ConsoleStream() << "\nwaiting";
        f.Step();
        ASSERT_EQ(f.Queue().size(), 1u) << "background only";
        EXPECT_EQ(f.Queue()[0].decal, nullptr);

        f.Resize({1440, 960});
        f.Step();
        f.ExpectLines({"", "waiting"}, 56);
    }
}

// The queue holds background, lines, cursor and prompt, in that order, each as the
// public queue operations make them from the console's geometry.
TEST(Console, QueuesBackgroundLinesCursorAndPromptInOrder) {
    ConsoleFixture f;
    f.engine.ConsoleStream() << "ab\n\nc";
    f.engine.EditEntry("xyz", 1);
    f.engine.SetDecalBlendMode(BlendMode::Add);
    f.Step();
    const std::size_t drawn = f.Queue().size();
    f.engine.QueueColouredQuad({}, {}, {});
    EXPECT_EQ(f.Queue().back().blendMode, BlendMode::Alpha) << "the console leaves the blend mode Alpha";
    f.engine.GetLayer(0)->decalQueue.resize(drawn);

    ConsoleFixture reference;
    reference.engine.AddLayer(720, 480);
    reference.engine.SetActiveLayer(1);
    reference.engine.SetDecalBlendMode(BlendMode::Add);
    const std::array<Float2, 4> noTexture{};
    reference.engine.QueueColouredQuad({{{0, 0}, {0, 480}, {720, 480}, {720, 0}}}, noTexture,
                                       {Rgba(0, 0, 127, 127), Rgba(0, 0, 63, 127), Rgba(0, 0, 63, 127),
                                        Rgba(0, 0, 63, 127)});
    reference.engine.SetDecalBlendMode(BlendMode::Alpha);
    reference.engine.QueueText({4, 8}, "ab", kWhite, {0.5f, 1});
    reference.engine.QueueText({4, 24}, "c", kWhite, {0.5f, 1});
    const Rgba teal(0, 128, 128, 255);
    reference.engine.QueueColouredQuad({{{12, 448}, {12, 456}, {16, 456}, {16, 448}}}, noTexture,
                                       {teal, teal, teal, teal});
    reference.engine.QueueText({4, 448}, ">xyz", kYellow, {0.5f, 1});

    const auto& got = f.Queue();
    const auto& want = reference.engine.GetLayer(1)->decalQueue;
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(got.size(), 1u + 3u + 1u + 4u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].decal == nullptr, want[i].decal == nullptr) << "draw " << i;
        EXPECT_EQ(got[i].positions, want[i].positions) << "draw " << i;
        EXPECT_EQ(got[i].texCoords, want[i].texCoords) << "draw " << i;
        EXPECT_EQ(got[i].tints, want[i].tints) << "draw " << i;
        EXPECT_EQ(got[i].blendMode, want[i].blendMode) << "draw " << i;
    }
    const Drawn read = f.Read();
    EXPECT_EQ(read.lines, (std::map<int, std::string>{{0, "ab"}, {2, "c"}}));
    EXPECT_EQ(read.prompt, ">xyz");
}

TEST(Console, CloseKeyHidesItEndsEntryAndDrawsNothing) {
    ConsoleFixture f;
    f.engine.OpenConsole(KeyCode::Escape, true);
    f.engine.EditEntry("half", 2);
    f.Press(KeyCode::F1);
    f.Step();
    EXPECT_TRUE(f.engine.IsConsoleShown()) << "only the chosen key closes it";

    f.Press(KeyCode::Escape);
    f.Step();
    EXPECT_FALSE(f.engine.IsConsoleShown());
    EXPECT_FALSE(f.engine.IsTextEntryOn());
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
    EXPECT_FALSE(engine.IsConsoleShown());
    EXPECT_FALSE(engine.IsTextEntryOn());
    EXPECT_EQ(engine.EntryText(), "a");
    ASSERT_EQ(elapsed.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(elapsed[i], 0.0f) << "frame " << i;
    EXPECT_GT(elapsed[5], 0.0f) << "closing the console lets time run again";

    // The greeting reached the renderer as white glyphs from the font sheet.
    const Decal* sheet = engine.FontSheet().decal.get();
    std::string white;
    for (const DecalDraw& d : Renderer().decals)
        if (d.decal == sheet && d.tints[0] == kWhite) white += GlyphCharacter(d);
    EXPECT_EQ(white, "HelloHelloHelloHello") << "in each of the four frames that drew the console";

    // The entered line went into the history: Up recalls it.
    engine.ReleaseAllInputs();
    engine.DeriveInputStates();
    engine.StartTextEntry("");
    engine.FeedKey(KeyCode::Up, true);
    engine.StepInput();
    EXPECT_EQ(engine.EntryText(), "hi");
}

}  // namespace
}  // namespace vok::testing

/*
 * Runs FrameWorkers::Choose over a table of setting texts and core counts, and checks the worker
 * count and the note it returns. A whole number from 1 to 64 is used as given, and a larger one
 * becomes 64 with a note. Other text falls back to the core count and is noted too, while a null
 * text takes the same fallback silently.
 */
#include <gtest/gtest.h>

#include "frame_workers.h"

namespace morvane {
namespace {

// What KESTRUM_FRAME_THREADS chooses on a machine of 2 or of 200 cores, and whether a line
// says what was used instead of the value.
TEST(FrameWorkers, ChooseTakesWholeNumbersInRangeAndSaysWhatReplacesTheRest) {
    const struct {
        const char* text;
        // The fallback is itself held to 1 to 64: 0 cores give one worker, and 200 cores give 64.
        unsigned cores;
        int count;
        const char* note;  // the start of the line, or "" for none
    } cases[] = {
        {nullptr, 2, 2, ""},
        {nullptr, 0, 1, ""},
        {nullptr, 200, 64, ""},
        {"1", 2, 1, ""},
        {"3", 2, 3, ""},
        {"64", 2, 64, ""},
        {"0064", 2, 64, ""},
        {"65", 2, 64, "KESTRUM_FRAME_THREADS=\"65\" is more than 64; using 64 frame workers"},
        {"1000000", 2, 64, "KESTRUM_FRAME_THREADS=\"1000000\" is more than 64; using 64"},
        {"99999999999999999999999", 2, 64, "KESTRUM_FRAME_THREADS=\"99999999999999999999999\" is more than 64"},
        {"0", 2, 2, "KESTRUM_FRAME_THREADS=\"0\" is not a whole number from 1 to 64; using 2 frame workers, one per core"},
        {"-1", 2, 2, "KESTRUM_FRAME_THREADS=\"-1\" is not a whole number from 1 to 64; using 2"},
        {"abc", 8, 8, "KESTRUM_FRAME_THREADS=\"abc\" is not a whole number from 1 to 64; using 8"},
        {"", 2, 2, "KESTRUM_FRAME_THREADS=\"\" is not a whole number from 1 to 64; using 2"},
        {"2x", 2, 2, "KESTRUM_FRAME_THREADS=\"2x\" is not a whole number"},
        {" 4", 2, 2, "KESTRUM_FRAME_THREADS=\" 4\" is not a whole number"},
        {"+4", 0, 1, "KESTRUM_FRAME_THREADS=\"+4\" is not a whole number from 1 to 64; using 1"},
        {"2.5", 200, 64, "KESTRUM_FRAME_THREADS=\"2.5\" is not a whole number from 1 to 64; using 64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(not set)") + " on " + std::to_string(c.cores) + " cores");
        const FrameWorkers::Choice choice = FrameWorkers::Choose(c.text, c.cores);
        EXPECT_EQ(choice.count, c.count);
        // Searching backwards from position 0 can match only at the start, so a row may give just
        // the beginning of the note.
        EXPECT_EQ(choice.note.rfind(c.note, 0), 0u) << choice.note;
        // An empty prefix matches any note, so rows that expect none need this exact comparison.
        if (c.note[0] == '\0') {
            EXPECT_EQ(choice.note, "");
        }
        EXPECT_EQ(choice.note.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace morvane

/*
 * Checks the OBJ reader by feeding it small texts and generated large ones, then comparing the
 * triangles, points, lines, colours and skip counts it gives. Text goes in either as a string
 * stream through ReadObj or as a temporary file through LoadObj and LoadObjFile, where the caller
 * picks the number of workers. The expected values of the small cases are written out by hand; for
 * the generated files the read on one thread is the reference, and reads by several workers must
 * match it byte for byte. A minimum size of 0 lets workers take even a file of one byte, so both
 * paths can be run on the same text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <locale>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry.h"
#include "obj_loader.h"

namespace morvane {
namespace {

using Corners = std::array<std::array<float, 3>, 3>;

// Flattens the mesh to plain x, y, z arrays, so that whole results compare with ==. It also
// expects w to be 1 and the colour to be white, so it suits only texts without vertex colours or
// materials.
std::vector<Corners> Read(const std::string& text) {
    Mesh mesh;
    std::istringstream in(text);
    mesh.ReadObj(in);
    std::vector<Corners> result;
    for (const Tri& t : mesh.tris) {
        Corners c;
        for (int i = 0; i < 3; ++i) {
            c[i] = {t.points[i].x, t.points[i].y, t.points[i].z};
            EXPECT_EQ(t.points[i].w, 1.0f);
        }
        EXPECT_EQ(t.colour.Word(), 0xFFFFFFFFu);
        result.push_back(c);
    }
    return result;
}

// Four vertices, numbered 1 to 4, that most cases put before their faces. With these four read, -4
// -3 -2 names the vertices 1 2 3, while 0, 5 and -5 name none.
const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
const Corners kFirstThree = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};

struct ObjCase {
    const char* name;
    std::string text;
    // Triangles in file order; an empty list means the text must give none.
    std::vector<Corners> expected;
};

TEST(ViewerObj, ReadsTheSubsetAndItsChosenExtensions) {
    const std::string longComment = "#" + std::string(300, 'x') + "\n";
    // Over 400 characters for one vertex (1, 2, 3). In its case it comes fourth and the face names
    // 4, so a reader that cut the line short would give another corner or drop the face.
    const std::string spaced = "v 1" + std::string(200, ' ') + "2" + std::string(200, ' ') + "3\n";
    const ObjCase cases[] = {
        {"a plain triangle keeps its corner order", kSquare + "f 3 2 1\n", {{{{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}}}},
        {"two coordinates, then four", "v 1 2\nv 1 2 3 0.5\nv 0 0 1\nf 1 2 3\n", {{{{1, 2, 0}, {1, 2, 3}, {0, 0, 1}}}}},
        {"text where a number should be stops the vertex", "v 1 abc 3\nv 4 5 6\nv 7 8 9\nf 1 2 3\n",
         {{{{1, 0, 0}, {4, 5, 6}, {7, 8, 9}}}}},
        {"signs, fractions and exponents", "v +1e1 -2.5E-1 .5\nv 0 0 0\nv 0 0 0\nf 1 2 3\n",
         {{{{10, -0.25f, 0.5f}, {0, 0, 0}, {0, 0, 0}}}}},
        {"a face with four corners gives its first three", kSquare + "f 1 2 3 4\n", {kFirstThree}},
        {"an indented vertex is ignored", "v 0 0 0\n v 9 9 9\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {kFirstThree}},
        {"comments, groups and blank lines are ignored", "# c\n\no x\ng y\ns 1\nusemtl m\n" + kSquare + "f 1 2 3\n",
         {kFirstThree}},
        {"a last line without a line feed", kSquare + "f 1 2 3", {kFirstThree}},
        {"CRLF line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", {kFirstThree}},
        {"corners with slashes use the vertex number", kSquare + "f 1/4/2 2//3 3/1\n", {kFirstThree}},
        {"negative numbers count back", kSquare + "f -4 -3 -2\n", {kFirstThree}},
        {"texture, normal and parameter lines are not vertices",
         "v 0 0 0\nvt 0.5 0.5\nvn 0 1 0\nvp 0.1\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {kFirstThree}},
        {"long lines are read whole", longComment + "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + spaced + "f 1 2 4\n",
         {{{{0, 0, 0}, {1, 0, 0}, {1, 2, 3}}}}},
        {"a vertex number of 0 skips the face", kSquare + "f 0 1 2\nf 1 2 3\n", {kFirstThree}},
        {"a vertex not read yet skips the face", kSquare + "f 1 2 5\nv 5 5 5\nf 1 2 3\n", {kFirstThree}},
        {"counting back past the first vertex skips the face", kSquare + "f -5 1 2\nf 1 2 3\n", {kFirstThree}},
        {"numbers beyond 64 bits skip the face", kSquare + "f 99999999999999999999 1 2\nf 1 2 3\n", {kFirstThree}},
        {"fewer than three corners, or text, skip the face", kSquare + "f 1 2\nf 1 x 3\nf 1 2a 3\nf 1a 2 3\nf 1 2 3\n",
         {kFirstThree}},
        {"text glued to the third corner is ignored", kSquare + "f 1 2 3x\nf 3 1 2.5\nf 1 2 -1e3\n",
         {kFirstThree, {{{0, 1, 0}, {0, 0, 0}, {1, 0, 0}}}, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}}},
        {"a third corner glued to no number skips the face", kSquare + "f 1 2 x3\nf 1 2 -x\nf 1 2 3\n", {kFirstThree}},
        {"an empty file", "", {}},
        {"vertices only", kSquare, {}},
    };
    for (const ObjCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.text), c.expected);
    }
}

// A line and a face are counted apart: a malformed face adds to the faces only. A vertex line with
// text for a coordinate still gives a vertex, as the cases above show, yet counts as a line not
// understood. The value 1e39 is there because it exceeds the largest float, about 3.4e38.
TEST(ViewerObj, ReadersCountTheLinesTheyDoNotUnderstandAndTheFacesTheyDrop) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t lines;
        std::size_t faces;
    };
    const Case cases[] = {
        {"what the reader reads or knowingly passes over",
         "# c\n\n  \t\no x\ng y z\ns 1\nmtllib a.mtl\nusemtl m\nvt 0 0\nvn 0 0 1\nvp 1\n" + kSquare +
             "v 1 2\nf 1 2 3 4\nf 1/2/3 2//3 -1\nf 1 2 3x\n",
         0, 0},
        {"lines of unknown kinds, indented, with text for a coordinate, or points and lines naming no vertex",
         kSquare + "l 1\np 9\nl 1 x\nusemtlx m\n v 1 2 3\nvx 1 2 3\nv 1 abc 3\nv 1e39 0 0\nf 1 2 3\n", 8, 0},
        {"faces with a corner that names no vertex, or fewer than three corners",
         kSquare + "f 1 2\nf\nf 0 1 2\nf 1 2 9\nf 1 x 3\nf 1 2a 3\nf -5 1 2\nf 1 2 3\n", 0, 7},
    };
    const std::string path = ::testing::TempDir() + "viewer_obj_skipped_test.obj";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before the read below opens it.
        std::ofstream(path, std::ios::binary) << c.text;
        for (unsigned workers : {1u, 3u}) {
            SCOPED_TRACE(workers);
            Mesh mesh;
            // Fresh for each read, so the counts of one worker setting cannot add to those of the
            // next.
            ObjSkipped skipped;
            ASSERT_NE(LoadObjFile(mesh, path, workers, 0, &skipped), ObjRead::NotOpened);
            EXPECT_EQ(skipped.lines, c.lines);
            EXPECT_EQ(skipped.faces, c.faces);
        }
    }
    std::remove(path.c_str());
}

// Points, lines, vertex colours and material colours from the file's libraries: faces
// keep their own colour (white when they have none), points and lines their vertices.
TEST(ViewerObj, ReadsPointsLinesAndColours) {
    const std::string folder = ::testing::TempDir();
    // Written to the same folder as the OBJ file, because the cases name the library without a
    // path. One material name holds a space and one Kd line is indented; "bright" has values on
    // both sides of the range 0 to 1, which clamp to (255, 0, 0).
    std::ofstream(folder + "viewer_obj_colours.mtl") << "# two materials\nnewmtl red\nKd 1 0 0\n"
                                                       "newmtl half grey\n  Kd 0.5 0.5 0.5\nnewmtl bright\nKd 2 -1 0\n";
    // A Kd of 0.5 gives 127.5 of 255, which is expected to round up to 128.
    const vok::Rgba white(255, 255, 255), red(255, 0, 0), half(128, 128, 128);
    struct Case {
        const char* name;
        std::string text;
        // The expected vertex colour is the mean per channel, with white for a corner that has no
        // colour. Corners red, white and blue give (510/3, 255/3, 510/3) = (170, 85, 170); the red
        // material multiplies that by (1, 0, 0) and leaves (170, 0, 0).
        std::vector<vok::Rgba> faces;
        // A polyline counts by its segments: "l 1 2 4/1" has three corners and so gives two lines.
        std::size_t points, lines;
    };
    const Case cases[] = {
        {"no colours: white", kSquare + "f 1 2 3\n", {white}, 0, 0},
        {"materials by name, an unknown one white, and out-of-range values clamped",
         "mtllib viewer_obj_colours.mtl\n" + kSquare +
             "f 1 2 3\nusemtl red\nf 1 2 3\nusemtl half grey\nf 1 2 3\nusemtl none\nf 1 2 3\nusemtl bright\nf 1 2 3\n",
         {white, red, half, white, vok::Rgba(255, 0, 0)}, 0, 0},
        {"a missing library leaves its materials white", "mtllib absent.mtl\nusemtl red\n" + kSquare + "f 1 2 3\n",
         {white}, 0, 0},
        {"vertex colours: the mean of the corners, tinted by the material",
         "mtllib viewer_obj_colours.mtl\nv 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nv 1 1 0\n"
         "f 1 2 3\nf 1 4 3\nusemtl red\nf 1 4 3\n",
         {vok::Rgba(85, 85, 85), vok::Rgba(170, 85, 170), vok::Rgba(170, 0, 0)}, 0, 0},
        {"points and polylines", kSquare + "p 1 2 -1\nl 1 2 4/1\n", {}, 3, 2},
    };
    const std::string path = folder + "viewer_obj_colours.obj";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary) << c.text;
        Mesh mesh;
        ASSERT_EQ(LoadObjFile(mesh, path, 1, 0), ObjRead::OneThread);
        std::vector<vok::Rgba> faces;
        for (const Tri& t : mesh.tris) faces.push_back(t.colour);
        EXPECT_EQ(faces, c.faces);
        EXPECT_EQ(mesh.points.size(), c.points);
        EXPECT_EQ(mesh.lines.size(), c.lines);
    }
    // The same elements through a stream, now checking which vertices they hold. Point -1 is the
    // fourth vertex (1, 1, 0). The polyline 2 3 4 splits into 2-3 and 3-4, so its second segment
    // starts at (0, 1, 0) and ends at (1, 1, 0).
    Mesh mesh;
    std::istringstream in(kSquare + "p 1 -1\nl 2 3 4\n");
    mesh.ReadObj(in);
    ASSERT_EQ(mesh.points.size(), 2u);
    EXPECT_EQ(mesh.points[1].x, 1.0f);
    EXPECT_EQ(mesh.points[1].y, 1.0f);
    ASSERT_EQ(mesh.lines.size(), 2u);
    EXPECT_EQ(mesh.lines[1].ends[0].y, 1.0f);
    EXPECT_EQ(mesh.lines[1].ends[1].x, 1.0f);
    std::remove(path.c_str());
    std::remove((folder + "viewer_obj_colours.mtl").c_str());
}

// The progress a read reports goes from its first pass (the first half) to the read of
// the faces (the second) and ends at exactly 1, on one thread and on several.
TEST(ViewerObj, ProgressGoesFromTheFirstPassToTheFacesAndEndsAtOne) {
    // The file must be large enough for the stop query to be asked in the middle of both passes; a
    // tiny one could go from start to end with no fraction in between.
    const std::string path = ::testing::TempDir() + "viewer_obj_progress.obj";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 40000; ++i) out << "v " << i << " 0.25 " << -i << "\n";
        // The last face starts at 39998 and names vertex 40000, so all 39998 faces are valid.
        for (int i = 1; i + 2 <= 40000; ++i) out << "f " << i << " " << i + 1 << " " << i + 2 << "\n";
    }
    for (unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        LoadProgress progress;
        // The workers ask the stop query each from its own thread.
        std::mutex seenLock;
        std::vector<float> seen;
        Mesh mesh;
        // The stop query serves as a probe: it records the progress at the moment it is asked and
        // returns false, so the read runs to its end. The vector grows under the lock, since
        // several threads may call this at once.
        const ObjRead read = LoadObjFile(mesh, path, workers, 0, nullptr, [&] {
            const std::lock_guard<std::mutex> hold(seenLock);
            seen.push_back(progress.fraction.load());
            return false;
        }, &progress);
        ASSERT_EQ(read, workers == 1 ? ObjRead::OneThread : ObjRead::Workers);
        EXPECT_EQ(progress.fraction.load(), 1.0f);
        ASSERT_FALSE(seen.empty());
        // The first query comes before any share is reported, when the fraction still holds its
        // starting value of -1.
        EXPECT_EQ(seen.front(), -1.0f);
        // Both ranges leave out their ends, so the bare values 0, 0.5 and 1 do not pass for
        // progress within a pass.
        const bool firstHalf = std::any_of(seen.begin(), seen.end(), [](float f) { return f > 0.0f && f < 0.5f; });
        const bool secondHalf = std::any_of(seen.begin(), seen.end(), [](float f) { return f > 0.5f && f < 1.0f; });
        EXPECT_TRUE(firstHalf && secondHalf);
        for (float f : seen) EXPECT_LE(f, 1.0f);
        // A fraction that does not fall back is required of one thread only; with several, just
        // the upper limit and the final value are checked.
        if (workers == 1) {
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        }
    }
    std::remove(path.c_str());
}

// A decimal comma, as some locales use: the reader must not take it up.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(ViewerObj, NumbersAreReadInTheCLocaleWhateverTheProcessLocale) {
    // The new locale owns the facet and deletes it when its last copy goes, so there is no delete
    // here. The former global locale is kept to be put back.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // A stream takes the global locale when it is constructed, so the one inside Read carries the
    // comma. Extraction by that locale would stop at the point and read 1.5 as 1.
    const auto tris = Read("v 1.5 2.25 -3.5\nv 0 0 0\nv 0 0 0\nf 1 2 3\n");
    // Restored before the assertions, because a failed ASSERT returns at once and would leave the
    // comma in place for later tests.
    std::locale::global(previous);
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_EQ(tris[0][0], (std::array<float, 3>{1.5f, 2.25f, -3.5f}));
}

TEST(ViewerObj, LoadObjAppendsFromAFileAndLeavesTheMeshAloneWhenItCannotOpen) {
    const std::string path = ::testing::TempDir() + "viewer_obj_test.obj";
    {
        std::ofstream file(path, std::ios::binary);
        file << kSquare << "f 1 2 3\nf 2 4 3\n";
    }
    Mesh mesh;
    ASSERT_TRUE(mesh.LoadObj(path));
    ASSERT_TRUE(mesh.LoadObj(path));
    ASSERT_EQ(mesh.tris.size(), 4u);
    // Loaded twice: every triangle twice, in file order.
    for (int i : {0, 2}) {
        // The first face starts at vertex 1 with x = 0 and the second at vertex 2 with x = 1, so
        // the x of the first corner tells the two apart.
        EXPECT_EQ(mesh.tris[i].points[0].x, 0.0f);
        EXPECT_EQ(mesh.tris[i + 1].points[0].x, 1.0f);
    }
    std::remove(path.c_str());

    // The file is gone by now, so opening fails; the four triangles from before must remain.
    EXPECT_FALSE(mesh.LoadObj(path));
    EXPECT_EQ(mesh.tris.size(), 4u);
}

// Every kind of line in random order, over many 64 KiB blocks: vertices in several number
// forms, other vertex kinds, faces that are kept and faces that are skipped, CRLF ends,
// lines far longer than a block. Every eighth block boundary falls just after the first
// character of a line whose second character decides whether it is a vertex.
std::string MixedObj(unsigned seed, std::size_t bytes) {
    std::mt19937 random(seed);
    // Gives 0 to n - 1; n must be above 0, as it is the divisor.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::string text;
    // Counts the vertex lines the switch below writes. The vertices among the straddling lines are
    // not included, so the true number can be higher, and an index above this count may still name
    // a vertex.
    std::size_t vertices = 0;
    const char* const straddling[] = {"vt 1 2", "v", "vn 0 0 1", "v 1 2 3", "vp 1", "v\r", "f 1 2 3", "f"};
    std::size_t nextBoundary = 65536;
    int straddled = 0;
    while (text.size() < bytes) {
        if (text.size() + 300 > nextBoundary) {
            // A long line may have passed the boundary already.
            if (nextBoundary >= text.size() + 4) {
                // Pads with a comment that ends one byte short of the boundary. With 65300 bytes
                // written and the boundary at 65536, 233 x's plus "#" and the line feed bring the
                // text to 65535, so the next line has its first character in one block and its
                // second in the next. The condition above keeps the unsigned length at 1 or more.
                text += "#" + std::string(nextBoundary - 3 - text.size(), 'x') + "\n";
                text += straddling[straddled++ % 8];
                text += "\n";
            }
            // Moves on even if no line was placed, otherwise the loop would come back here for
            // good. A text of 2 MiB meets boundaries at 65536, 589824, 1114112 and 1638400.
            nextBoundary += 8 * 65536;
            continue;
        }
        std::string line;
        // Sixteen equal shares: five for full vertices, five for faces with numbers, and one for
        // each of the other kinds.
        switch (pick(16)) {
        case 0: case 1: case 2: case 3: case 4:
            line = "v " + std::to_string(pick(2000) - 1000) + "." + std::to_string(pick(1000)) + " " +
                   std::to_string(pick(100)) + "e-" + std::to_string(pick(3)) + " -" + std::to_string(pick(50));
            ++vertices;
            break;
        case 5:
            // A vertex cut short, by the line's end or by text, still takes a number, so it is
            // counted like a full one.
            line = "v " + std::to_string(pick(9)) + (pick(2) ? " x 7" : "");
            ++vertices;
            break;
        case 6:
            line = pick(2) ? "vt 0.5 0.25" : (pick(2) ? "vn 0 1 0" : "vp 0.1");
            break;
        case 7: case 8: case 9: case 10: case 11: {
            line = "f";
            // The limit is drawn again on each pass. Corners 0 to 2 are written whatever it gives,
            // the fourth in half the cases, and a fifth cannot occur as the limit is at most 4.
            for (int c = 0; c < 3 + pick(2); ++c) {
                // Two more than the count, so that some indices fall just past the last vertex or
                // before the first and drop the face. It also keeps the divisor above 0 while
                // there are no vertices.
                const long n = long(vertices) + 2;
                const long index = pick(8) == 0 ? -(1 + pick(int(n))) : 1 + pick(int(n));
                line += " " + std::to_string(index) + (pick(4) == 0 ? "/1/2" : "");
            }
            break;
        }
        case 12:
            line = pick(2) ? "f 0 1 2" : "f 1 two 3";
            break;
        case 13:
            line = pick(3) ? "# comment" : (pick(2) ? "" : "g group");
            break;
        case 14:
            // About one line in 20000 is a comment of at least 66000 characters, more than the
            // 65536 of a block, so that a block can hold no line end at all.
            line = pick(1250) == 0 ? "#" + std::string(66000 + pick(40000), 'y') : "o object";
            break;
        default:
            line = pick(2) ? "v" : "f";
            // A bare "v" is a vertex too; the comparison adds 1 for it and 0 for "f".
            vertices += line == "v";
            break;
        }
        text += line + (pick(10) == 0 ? "\r\n" : "\n");
    }
    // No line feed after the last line.
    text += "f -1 -2 -3";
    return text;
}

TEST(ViewerObj, WorkersReadTheSameMeshAsOneThread) {
    const std::string path = ::testing::TempDir() + "viewer_obj_workers_test.obj";
    const std::string text = MixedObj(7, 2u << 20);
    std::ofstream(path, std::ios::binary) << text;

    Mesh alone;
    ObjSkipped aloneSkipped;
    ASSERT_EQ(LoadObjFile(alone, path, 1, 0, &aloneSkipped), ObjRead::OneThread);
    // Guards on the generated text: without enough skipped lines, skipped faces and kept
    // triangles, the comparisons below would pass while proving little.
    EXPECT_GT(aloneSkipped.lines, 100u);
    EXPECT_GT(aloneSkipped.faces, 1000u);
    Mesh streamed;
    std::istringstream in(text);
    streamed.ReadObj(in);
    ASSERT_GT(alone.tris.size(), 20000u);
    // Compares bytes, so colours and w count as well, and even 0 and -0 differ. The sizes are
    // compared first, which keeps memcmp within both arrays.
    auto same = [](const std::vector<Tri>& a, const std::vector<Tri>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Tri)) == 0;
    };
    EXPECT_TRUE(same(alone.tris, streamed.tris));

    // Includes counts that are not powers of two, so the file is also shared out in uneven parts.
    for (unsigned workers : {2u, 3u, 4u, 7u}) {
        SCOPED_TRACE(workers);
        Mesh shared;
        ObjSkipped sharedSkipped;
        EXPECT_EQ(LoadObjFile(shared, path, workers, 0, &sharedSkipped), ObjRead::Workers);
        EXPECT_TRUE(same(shared.tris, alone.tris));
        EXPECT_EQ(sharedSkipped.lines, aloneSkipped.lines);
        EXPECT_EQ(sharedSkipped.faces, aloneSkipped.faces);
    }
    // Appending keeps the triangles already there.
    Mesh twice;
    ASSERT_EQ(LoadObjFile(twice, path, 2, 0), ObjRead::Workers);
    ASSERT_EQ(LoadObjFile(twice, path, 2, 0), ObjRead::Workers);
    std::vector<Tri> doubled = alone.tris;
    doubled.insert(doubled.end(), alone.tris.begin(), alone.tris.end());
    EXPECT_TRUE(same(twice.tris, doubled));
    // Below the size for workers, one thread reads the file.
    Mesh small;
    // The last argument is the smallest size in bytes that workers are used for; one more than the
    // file's size puts the file just below it.
    EXPECT_EQ(LoadObjFile(small, path, 2, text.size() + 1), ObjRead::OneThread);
    std::remove(path.c_str());
}

TEST(ViewerObj, WorkersReadFacesInManyRoundsAsOneThreadDoes) {
    // Over 800 thousand face lines, three rounds of the workers' face phase, with faces kept
    // and dropped, vertices and lines not understood between them.
    std::mt19937 random(11);
    std::string text;
    std::size_t vertices = 0;
    // The z of each vertex is its own number negated, so no two vertices are equal and a corner
    // resolved to the wrong vertex shows in the byte comparison.
    auto vertex = [&] { text += "v " + std::to_string(random() % 100) + " 1 -" + std::to_string(++vertices) + "\n"; };
    // Vertices come first, so that "-1" to "-3" and the second corner below are valid from the
    // first face on.
    for (int i = 0; i < 1000; ++i) vertex();
    for (int i = 0; i < 800000; ++i) {
        const unsigned pick = random() % 64;
        if (pick == 0) vertex();
        if (pick == 1) text += "? " + std::to_string(i) + "\n";
        // Four values of 64, so about one pass in sixteen adds a face with only two corners, which
        // is dropped.
        if (pick >= 60) text += "f 1 " + std::to_string(pick) + "\n";
        // Can exceed the vertices read so far by one or two, and then the face is dropped although
        // later lines may add that vertex. Workers must therefore judge an index by the vertices
        // before the face, not by the file's total.
        const std::size_t corner = 1 + random() % (vertices + 2);
        text += "f " + std::to_string(corner) + " " + std::to_string(1 + random() % vertices) + " -" +
                std::to_string(1 + random() % 3) + "\n";
    }
    const std::string path = ::testing::TempDir() + "viewer_obj_rounds_test.obj";
    std::ofstream(path, std::ios::binary) << text;
    Mesh alone;
    ObjSkipped aloneSkipped;
    ASSERT_EQ(LoadObjFile(alone, path, 1, 0, &aloneSkipped), ObjRead::OneThread);
    ASSERT_GT(alone.tris.size(), 700000u);
    ASSERT_GT(aloneSkipped.faces, 50000u);
    for (unsigned workers : {2u, 3u}) {
        SCOPED_TRACE(workers);
        Mesh shared;
        ObjSkipped sharedSkipped;
        ASSERT_EQ(LoadObjFile(shared, path, workers, 0, &sharedSkipped), ObjRead::Workers);
        ASSERT_EQ(shared.tris.size(), alone.tris.size());
        EXPECT_EQ(std::memcmp(shared.tris.data(), alone.tris.data(), alone.tris.size() * sizeof(Tri)), 0);
        EXPECT_EQ(sharedSkipped.lines, aloneSkipped.lines);
        EXPECT_EQ(sharedSkipped.faces, aloneSkipped.faces);
    }
    std::remove(path.c_str());
}

// With a minimum size of 0, two workers share files of a few lines or a single byte. The texts put
// a face before its vertices, leave out the last line feed, glue text to corners, or hold only
// vertices or only a face.
TEST(ViewerObj, WorkersReadSmallFilesOfEveryCaseAsOneThreadDoes) {
    const std::string path = ::testing::TempDir() + "viewer_obj_small_workers_test.obj";
    const std::string texts[] = {kSquare + "f 1 2 3\nf -1 -2 -3\n", "f 1 2 3\n" + kSquare + "f 1 2 3",
                                 kSquare + "f 1 2 3x\nf 3 1 2.5\nf 1x 2 3\nf 1 2x 3\nf 4 3 2/9",
                                 "v\nvt 1 1\nv 1\r\nv 2 2\nf 1 2 3\n", kSquare, "f 1 2 3\n", "v"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::ofstream(path, std::ios::binary) << text;
        Mesh alone;
        Mesh shared;
        ASSERT_EQ(LoadObjFile(alone, path, 1, 0), ObjRead::OneThread);
        ASSERT_EQ(LoadObjFile(shared, path, 2, 0), ObjRead::Workers);
        ASSERT_EQ(shared.tris.size(), alone.tris.size());
        EXPECT_EQ(std::memcmp(shared.tris.data(), alone.tris.data(), alone.tris.size() * sizeof(Tri)), 0);
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace morvane

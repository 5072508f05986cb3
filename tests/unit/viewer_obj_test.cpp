#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "morvane.h"

namespace {

using Corners = std::array<std::array<float, 3>, 3>;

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
        EXPECT_EQ(t.colour.Word(), 0xFF000000u);
        result.push_back(c);
    }
    return result;
}

const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
const Corners kFirstThree = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};

struct ObjCase {
    const char* name;
    std::string text;
    std::vector<Corners> expected;
};

TEST(ViewerObj, ReadsTheSubsetAndItsChosenExtensions) {
    const std::string longComment = "#" + std::string(300, 'x') + "\n";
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
        {"fewer than three corners, or text, skip the face", kSquare + "f 1 2\nf 1 x 3\nf 1 2a 3\nf 1 2 3\n",
         {kFirstThree}},
        {"an empty file", "", {}},
        {"vertices only", kSquare, {}},
    };
    for (const ObjCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.text), c.expected);
    }
}

// A decimal comma, as some locales use: the reader must not take it up.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(ViewerObj, NumbersAreReadInTheCLocaleWhateverTheProcessLocale) {
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const auto tris = Read("v 1.5 2.25 -3.5\nv 0 0 0\nv 0 0 0\nf 1 2 3\n");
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
        EXPECT_EQ(mesh.tris[i].points[0].x, 0.0f);
        EXPECT_EQ(mesh.tris[i + 1].points[0].x, 1.0f);
    }
    std::remove(path.c_str());

    EXPECT_FALSE(mesh.LoadObj(path));
    EXPECT_EQ(mesh.tris.size(), 4u);
}

}  // namespace

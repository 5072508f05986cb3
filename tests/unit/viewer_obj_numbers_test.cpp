#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry.h"

namespace morvane {
namespace {

// What a vertex line gives when each coordinate is read with the standard stream
// extraction in the C locale: the reader must give these values, bit for bit.
std::vector<uint32_t> StreamVertex(const std::string& fields) {
    std::istringstream in(fields);
    in.imbue(std::locale::classic());
    float coordinates[3] = {0.0f, 0.0f, 0.0f};
    for (float& coordinate : coordinates) {
        float value = 0.0f;
        if (!(in >> value)) break;
        coordinate = value;
    }
    std::vector<uint32_t> bits(3);
    std::memcpy(bits.data(), coordinates, sizeof coordinates);
    return bits;
}

// The reader's vertices for the lines "v <fields>", one triangle per line.
std::vector<std::vector<uint32_t>> ReaderVertices(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& f : fields) text += "v" + f + "\nf -1 -1 -1\n";
    Mesh mesh;
    std::istringstream in(text);
    mesh.ReadObj(in);
    std::vector<std::vector<uint32_t>> result;
    for (const Tri& tri : mesh.tris) {
        const float coordinates[3] = {tri.points[0].x, tri.points[0].y, tri.points[0].z};
        std::vector<uint32_t> bits(3);
        std::memcpy(bits.data(), coordinates, sizeof coordinates);
        result.push_back(bits);
    }
    return result;
}

void ExpectSameAsTheStream(const std::vector<std::string>& fields) {
    const auto actual = ReaderVertices(fields);
    ASSERT_EQ(actual.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(actual[i], StreamVertex(fields[i])) << "v" << fields[i];
}

TEST(ViewerObjNumbers, TextAtTheEdgesOfTheNumberFormatReadsAsTheStreamReadsIt) {
    ExpectSameAsTheStream({
        // Ordinary forms.
        " 1 2 3", " -12.3456 0.0001 156.4000", " +1e1 -2.5E-1 .5", " 1. 0. -0.", " 0 -0 +0", " 00012.50 007 000",
        // Incomplete numbers stop the line, at the coordinate where they stand.
        " 1e 2 3", " 1e+ 2 3", " 1 . 3", " 1 -. 3", " 1 + 3", " 1 - 3", " .e5 1 2", " 1 2 3e", " 2 3E-",
        // A number ends where the format ends; the rest is the next item.
        " 1.5.25 7", " 1e5e3 4", " 1-2+3", " 0x10 2 3", " 1e+5-2 6", " 5. .5 1..2",
        // Words that other readers take as numbers.
        " inf 1 2", " nan 1 2", " 1 infinity 2", " 1 2 NAN",
        // Separators of the C locale.
        "\t1\v2\f3", " 1\r2 3",
        // Exponents and their limits.
        " 1e10 1e-10 1e11", " 1E38 3.4028234e38 3.4028235e38", " 3.40282357e38 3.5e38 1e39", " -1e39 2 3",
        " 1.17549435e-38 1e-38 1.4e-45", " 1e-45 7e-46 7.1e-46", " 1e-46 1e-50 1e-400", " 0e999999999999 1e-99999999999 2",
        " 1e99999999999 2 3", " 123456789e-17 0.000000000000000000000000001 1000000000000000000000000000000",
        // Mantissas around the exact fast range: 2^24 and neighbours, and long digit strings.
        " 16777216 16777217 16777218", " 1677721.7 16777.219 167772.15e1", " 9999999 99999999 999999999",
        " 0.1 0.2 0.3", " 3.14159265358979323846264338327950288 2.718281828459045235360287 1.000000059604644775390625",
        " 1.0000000596046447753906251 1.00000005960464477539062499 0.00000000000000000000000000000000000001",
    });
}

// Decimal text near the float values and near the points halfway between them, where a
// conversion that rounds twice or loses digits goes wrong.
TEST(ViewerObjNumbers, GeneratedNumbersReadAsTheStreamReadsThem) {
    std::mt19937 random(12345);
    std::vector<std::string> fields;
    char text[96];
    for (int i = 0; i < 6000; ++i) {
        std::string line;
        for (int k = 0; k < 3; ++k) {
            switch (random() % 6) {
            case 0: {
                // A float value, printed to a random number of digits.
                uint32_t bits = uint32_t(random()) & 0x7F7FFFFFu;
                float f;
                std::memcpy(&f, &bits, sizeof f);
                std::snprintf(text, sizeof text, "%.*g", int(random() % 12) + 1, double(f));
                break;
            }
            case 1: {
                // Exactly halfway between two neighbouring floats, and a hair either side.
                uint32_t bits = uint32_t(random()) % 0x7F000000u;
                float f;
                std::memcpy(&f, &bits, sizeof f);
                const double half = (double(f) + double(std::nextafter(f, 1e30f))) / 2.0;
                const int digits[] = {17, 25, 40};
                std::snprintf(text, sizeof text, "%.*e", digits[random() % 3], half);
                break;
            }
            case 2:
                // What the terrain generator writes.
                std::snprintf(text, sizeof text, "%.4f", double(int64_t(random() % 4000000) - 2000000) / 1e4);
                break;
            case 3:
                // Short mantissas with exponents across the fast range and beyond it.
                std::snprintf(text, sizeof text, "%lde%d", long(random() % 20000000) - 10000000, int(random() % 61) - 30);
                break;
            case 4: {
                // A random digit string with a point somewhere and maybe a signed exponent.
                std::string digits;
                const int length = int(random() % 24) + 1;
                for (int d = 0; d < length; ++d) digits += char('0' + random() % 10);
                digits.insert(random() % (digits.size() + 1), ".");
                if (random() % 2) digits += (random() % 2 ? "e-" : "E+") + std::to_string(random() % 50);
                std::snprintf(text, sizeof text, "%s%s", random() % 3 == 0 ? "-" : "", digits.c_str());
                break;
            }
            default:
                // Denormals and the overflow boundary.
                std::snprintf(text, sizeof text, "%.9g",
                              random() % 2 ? double(std::numeric_limits<float>::denorm_min()) * double(random() % 10000)
                                           : 3.40282e38 * (1.0 + double(random() % 1000) * 1e-7));
                break;
            }
            line += " ";
            line += text;
        }
        fields.push_back(line);
    }
    ExpectSameAsTheStream(fields);
}

// The reader takes the file in blocks: lines that straddle a block's end, and a line
// longer than a block, read as they do from a stream in one piece.
TEST(ViewerObjNumbers, LinesAcrossBlockBoundariesReadWhole) {
    std::string text;
    std::vector<std::string> fields;
    for (int i = 0; text.size() < 300000; ++i) {
        std::string line = " " + std::to_string(i) + ".25 -" + std::to_string(i % 977) + ".5 " + std::to_string(i * 3);
        if (i == 4000) line += std::string(200000, ' ');
        fields.push_back(line);
        text += "v" + line + "\r\nf -1 -1 -1\n";
    }
    const std::string path = ::testing::TempDir() + "viewer_obj_numbers_test.obj";
    {
        std::ofstream file(path, std::ios::binary);
        file << text;
    }
    Mesh fromFile;
    ASSERT_TRUE(fromFile.LoadObj(path));
    std::remove(path.c_str());
    ASSERT_EQ(fromFile.tris.size(), fields.size());
    // Counted before reading: the triangles take no more room than they need.
    EXPECT_EQ(fromFile.tris.capacity(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Vec3& p = fromFile.tris[i].points[0];
        const float coordinates[3] = {p.x, p.y, p.z};
        std::vector<uint32_t> bits(3);
        std::memcpy(bits.data(), coordinates, sizeof coordinates);
        ASSERT_EQ(bits, StreamVertex(fields[i])) << i;
    }
}

}  // namespace
}  // namespace morvane

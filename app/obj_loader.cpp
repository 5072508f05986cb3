#include <charconv>
#include <cstdint>
#include <fstream>
#include <locale>
#include <sstream>

#include "geometry.h"

namespace {

// The vertex number before the first slash of a face corner ("7", "7/2/5", "7//5"),
// resolved against the `count` vertices read so far: negative numbers count back from
// the last one. Returns false for text that is no number, 0, or a vertex not read yet.
bool ResolveCorner(const std::string& token, std::size_t count, std::size_t& index) {
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (first != last && *first == '+') ++first;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || (end != last && *end != '/')) return false;
    if (number > 0 && uint64_t(number) <= count) {
        index = std::size_t(number - 1);
        return true;
    }
    if (number < 0 && uint64_t(-(number + 1)) < count) {
        index = count - std::size_t(-(number + 1)) - 1;
        return true;
    }
    return false;
}

// "v x y z": a coordinate that is missing or does not parse stays 0, and reading stops there.
Vec3 ReadVertex(std::istringstream& fields) {
    Vec3 vertex;
    float* coordinates[3] = {&vertex.x, &vertex.y, &vertex.z};
    for (float* coordinate : coordinates) {
        float value = 0.0f;
        if (!(fields >> value)) break;
        *coordinate = value;
    }
    return vertex;
}

}  // namespace

bool Mesh::LoadObj(std::string path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return false;
    ReadObj(file);
    return true;
}

void Mesh::ReadObj(std::istream& in) {
    std::vector<Vec3> vertices;
    std::string line;
    std::string token;
    // One stream for every line, in the C locale whatever the process's locale is.
    std::istringstream fields;
    fields.imbue(std::locale::classic());

    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const char kind = line[0];
        if (kind != 'v' && kind != 'f') continue;
        // Texture, normal and parameter-space lines are not vertices.
        if (kind == 'v' && line.size() > 1 && (line[1] == 't' || line[1] == 'n' || line[1] == 'p')) continue;

        fields.clear();
        fields.str(line);
        fields.seekg(1);
        if (kind == 'v') {
            vertices.push_back(ReadVertex(fields));
            continue;
        }

        std::size_t corners[3];
        bool valid = true;
        for (std::size_t& corner : corners) {
            valid = valid && (fields >> token) && ResolveCorner(token, vertices.size(), corner);
        }
        if (!valid) continue;
        Tri tri;
        for (int i = 0; i < 3; ++i) tri.points[i] = vertices[corners[i]];
        tris.push_back(tri);
    }
}

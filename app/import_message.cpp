/*
 * Writes and reads a binary message that carries either a list of triangles or the reason for a
 * refusal, and can be preceded by progress reports. The writing side builds a header and, for a
 * refusal, its text. The reading side takes bytes in pieces of any size through Feed, which moves
 * from header to body to done, or to bad on the first broken rule. Bytes that do not complete a
 * header or triangle wait in a buffer for the next call.
 */
#include "import_message.h"

#include <algorithm>
#include <cstring>

namespace morvane {

namespace {

const char kMagic[4] = {'M', 'V', 'I', 'M'};

// Copies the bytes because `at` need not be aligned for T; the value is read in the machine's own
// byte order, as Put writes it.
template <typename T>
T Take(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void Put(std::string& bytes, T value) {
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof value);
}

}  // namespace

// Lays out 16 bytes: the magic at 0, the kind at 4 and the count at 8, the offsets TakeHeader
// reads from.
void AppendImportHeader(std::string& bytes, ImportMessageKind kind, uint64_t count) {
    bytes.append(kMagic, sizeof kMagic);
    Put<uint32_t>(bytes, static_cast<uint32_t>(kind));
    Put<uint64_t>(bytes, count);
}

// Cuts the reason to the longest length TakeHeader accepts, so that a long one is not itself
// rejected.
std::string ImportRefusal(const std::string& reason) {
    const std::string text = reason.substr(0, kMaxImportReason);
    std::string bytes;
    AppendImportHeader(bytes, ImportMessageKind::Refusal, text.size());
    return bytes + text;
}

// The list must start empty, since its size is compared with the header's count to find the end of
// the body.
ImportMessageReader::ImportMessageReader(std::vector<Tri>& out) : tris(out) { tris.clear(); }

bool ImportMessageReader::TakeHeader() {
    const uint32_t rawKind = Take<uint32_t>(partial + 4);
    count = Take<uint64_t>(partial + 8);
    if (std::memcmp(partial, kMagic, sizeof kMagic) != 0) {
        error = "its answer does not begin as a message of the importer";
    } else if (rawKind == uint32_t(ImportMessageKind::Progress)) {
        if (count > kImportProgressWhole) {
            error = "its answer reports more than the whole import done";
            return false;
        }
        // The state stays Header, so another progress report or the answer itself can follow.
        progress = float(double(count) / double(kImportProgressWhole));
        return true;
    } else if (rawKind != uint32_t(ImportMessageKind::Mesh) && rawKind != uint32_t(ImportMessageKind::Refusal) &&
               rawKind != uint32_t(ImportMessageKind::Strokes)) {
        error = "its answer is of an unknown kind";
    } else if (rawKind != uint32_t(ImportMessageKind::Refusal) && count > kMaxImportTriangles) {
        error = "its answer claims more than " + std::to_string(kMaxImportTriangles) + " triangles";
    } else if (rawKind == uint32_t(ImportMessageKind::Refusal) && count > kMaxImportReason) {
        error = "its answer holds a reason longer than " + std::to_string(kMaxImportReason) + " bytes";
    }
    if (!error.empty()) return false;
    kind = ImportMessageKind(rawKind);
    // Strokes are read as a mesh is, record by record.
    if (kind == ImportMessageKind::Strokes) {
        strokes = true;
        kind = ImportMessageKind::Mesh;
    }
    // The count has passed its limit above, which bounds what a header can make this reserve.
    if (kind == ImportMessageKind::Mesh) tris.reserve(std::size_t(count));
    // With a count of 0 no body byte will come to finish the message, so it is done here.
    state = count == 0 ? State::Done : State::Body;
    return true;
}

// Reads 40 bytes: three corners of three floats, 12 bytes each, then four colour bytes from offset
// 36.
void ImportMessageReader::TakeTriangle(const uint8_t* corners) {
    Tri tri;
    for (int c = 0; c < 3; ++c)
        tri.points[c] = Vec3{Take<float>(corners + 12 * c), Take<float>(corners + 12 * c + 4),
                             Take<float>(corners + 12 * c + 8), 1.0f};
    const uint8_t* colour = corners + 36;
    tri.colour = vok::Rgba(colour[0], colour[1], colour[2], colour[3]);
    tris.push_back(tri);
}

bool ImportMessageReader::Feed(const uint8_t* data, std::size_t size) {
    while (size > 0 && state != State::Bad) {
        if (state == State::Done) {
            error = "its answer goes on after the end of the message";
            state = State::Bad;
        } else if (state == State::Header || (kind == ImportMessageKind::Mesh && partialSize > 0)) {
            // A header, or a triangle begun in an earlier read: gather its bytes.
            const std::size_t whole = state == State::Header ? kImportHeaderBytes : kImportTriangleBytes;
            const std::size_t taken = std::min(size, whole - partialSize);
            std::memcpy(partial + partialSize, data, taken);
            partialSize += taken;
            data += taken;
            size -= taken;
            if (partialSize < whole) break;
            partialSize = 0;
            if (state == State::Header) {
                if (!TakeHeader()) state = State::Bad;
            } else {
                TakeTriangle(partial);
            }
        } else if (kind == ImportMessageKind::Mesh) {
            // Whole triangles are read straight from the input. From 100 bytes, two are taken and
            // 20 bytes kept; the next call needs 20 more to complete the third.
            for (; size >= kImportTriangleBytes && tris.size() < count; size -= kImportTriangleBytes) {
                TakeTriangle(data);
                data += kImportTriangleBytes;
            }
            if (tris.size() < count && size > 0) {
                std::memcpy(partial, data, size);
                partialSize = size;
                size = 0;
            }
        } else {
            const std::size_t taken = std::min<std::size_t>(size, std::size_t(count - reason.size()));
            for (std::size_t n = 0; n < taken; ++n) {
                const unsigned char c = data[n];
                // Control characters, line breaks included, become spaces, one for one, so the
                // length still matches the count.
                reason += c < 32 || c == 127 ? ' ' : char(c);
            }
            data += taken;
            size -= taken;
        }
        if (state == State::Body &&
            (kind == ImportMessageKind::Mesh ? tris.size() == count : reason.size() == count))
            state = State::Done;
    }
    return state != State::Bad;
}

// Meant for after a failed Feed or an early end of input: without a stored error, the state alone
// picks the text.
std::string ImportMessageReader::Error() const {
    if (!error.empty()) return error;
    if (state == State::Header) return "it ended before its answer began";
    return "its answer was cut short";
}

}  // namespace morvane

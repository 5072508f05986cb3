#include "kestrum/resource.h"

#include <algorithm>

namespace vok {

namespace {

// Bytes the stream holds from `offset` to its end; 0 when it cannot tell.
uint64_t BytesPast(std::istream& stream, uint32_t offset) {
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    if (!stream || end < 0 || uint64_t(end) <= offset) return 0;
    return uint64_t(end) - offset;
}

}  // namespace

ResourceBuffer::ResourceBuffer(std::istream& stream, uint32_t offset, uint32_t size) {
    // An earlier read that hit the end leaves failbit set, which would stop every seek.
    stream.clear();
    const uint64_t count = std::min<uint64_t>(size, BytesPast(stream, offset));
    stream.clear();
    if (count > 0) {
        memory.resize(count);
        stream.seekg(std::streamoff(offset), std::ios::beg);
        stream.read(memory.data(), std::streamsize(count));
        memory.resize(std::size_t(std::max<std::streamsize>(stream.gcount(), 0)));
    }
    char* start = memory.data();
    setg(start, start, start + memory.size());
}

ResourceBuffer::~ResourceBuffer() = default;

}  // namespace vok

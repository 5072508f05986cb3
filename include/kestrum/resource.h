#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

/// @file
/// Asset archives: named entries in one file, which the image loader reads from.

namespace vok {

/// Where one entry's bytes lie in an archive's file.
struct ArchiveEntry {
    uint32_t size = 0;  ///< length in bytes, as the archive claims it
    uint32_t offset = 0;  ///< first byte, counted from the start of the archive's file
};

/// An archive of assets that ImageLoader::ReadImage can read entries from.
struct AssetArchive {
    /// Entry names are byte strings, compared byte-wise.
    std::map<std::string, ArchiveEntry> directory;
    /// An open, seekable stream over the archive's file (an std::ifstream opened in binary
    /// mode, or any other seekable byte stream). Reading an entry moves its position.
    std::unique_ptr<std::istream> source;
};

/// A read-only stream buffer holding one archive entry's bytes in memory.
///
/// The entry's size is not trusted: the buffer holds at most the bytes that the stream
/// really has past the offset, so a forged size cannot make it allocate more than the
/// archive's file holds. `memory` is then exactly the bytes read, and the get area spans
/// all of it. The stream's earlier position and error state do not matter.
class ResourceBuffer : public std::streambuf {
public:
    /// Reads up to `size` bytes of `stream` from `offset` into memory.
    ResourceBuffer(std::istream& stream, uint32_t offset, uint32_t size);
    ~ResourceBuffer() override;
    ResourceBuffer(const ResourceBuffer&) = delete;
    ResourceBuffer& operator=(const ResourceBuffer&) = delete;

    /// Not to be resized: the get area points into it.
    std::vector<char> memory;
};

}  // namespace vok

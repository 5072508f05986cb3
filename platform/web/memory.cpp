#include "kestrum/memory.h"

namespace vok {

// WebAssembly memory has one page size and the browser's allocator no tuning: both hints
// do nothing here.
void PreferLargePages(void*, std::size_t) {}

void KeepLargeBlocksMapped() {}

}  // namespace vok

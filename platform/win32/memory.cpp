#include "kestrum/memory.h"

namespace vok {

// Large pages on Windows need the lock-pages privilege and memory reserved for them from
// the start, so the hint has nothing to do here.
void PreferLargePages(void*, std::size_t) {}

void KeepLargeBlocksMapped() {}

}  // namespace vok

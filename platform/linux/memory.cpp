#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "kestrum/memory.h"

namespace vok {

void PreferLargePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    // Below a few large pages the hint cannot pay for its system call.
    if (data == nullptr || bytes < (std::size_t(4) << 20)) return;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    const uintptr_t page = uintptr_t(pageSize);
    const uintptr_t first = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t last = (uintptr_t(data) + bytes) & ~(page - 1);
    // Transparent huge pages may be switched off or limited to advised ranges; a refusal
    // leaves the ordinary pages, so the result is not checked.
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// glibc raises its mmap threshold above every mapped block that is freed, so after the
// first half-megabyte buffer that Mesa's software driver frees as it swaps, the later ones
// come from the heap of the drawing thread. Pinning the threshold at glibc's own starting
// value keeps large blocks mapped.
void KeepLargeBlocksMapped() {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace vok

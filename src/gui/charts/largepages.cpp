#include "charts/largepages.h"

#include <cstdint>
#include <sys/mman.h>

void AdviseLargePages(const void *data, std::size_t bytes) {
    // Whole large pages inside the block: advice on a page the block shares with other
    // allocations would reach them too. A page the block fills but for the allocator's few
    // bytes in front of it (or after it) counts as the block's.
    constexpr std::uintptr_t kLarge = std::uintptr_t{1} << 21, kSlack = 64;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin - kSlack + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t last = (begin + bytes + kSlack) & ~(kLarge - 1);
    if (data != nullptr && last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

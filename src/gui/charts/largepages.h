// Storage reserved for a long run is written once from end to end, so each of its pages costs
// a fault when first touched; on a virtual machine that is tens of microseconds a page.
// Advising the kernel to back such storage with large pages (where the system has
// transparent huge pages on demand) makes the faults 512 times fewer.
#pragma once

#include <cstddef>

// Advice only: nothing changes where the system does not take it.
void AdviseLargePages(const void *data, std::size_t bytes);

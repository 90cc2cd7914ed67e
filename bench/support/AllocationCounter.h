#pragma once

#include <cstdint>

namespace benchsupport {

// Number of operator new calls in the whole process so far. Linking
// AllocationCounter.cpp replaces the global operator new/delete with counting ones
// over malloc/free, so a benchmark can report allocations per frame.
[[nodiscard]] std::uint64_t AllocationCount();

}  // namespace benchsupport

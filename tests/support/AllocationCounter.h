#pragma once

#include <cstdint>

// Counts heap allocations of the whole process: the bench replaces the global operator new and,
// because Qt's containers and strings allocate with malloc directly, malloc, calloc and realloc.
namespace Korvane::Bench {

// Allocations made so far (every thread).
[[nodiscard]] std::uint64_t AllocationCount();

// Checks that both kinds of allocation are seen; aborts with a message otherwise.
void VerifyAllocationCounter();

} // namespace Korvane::Bench

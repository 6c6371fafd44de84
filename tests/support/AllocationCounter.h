#pragma once

#include <cstdint>

// Counts the heap allocations of the whole process, every thread's: AllocationCounter.cpp replaces
// the global operator new and, because Qt's containers and strings allocate with malloc directly,
// malloc and its kin. Only the executables that count (the allocation test, the benchmark) link
// it (korvane_allocation_counter), never a library that others link.
//
// Under AddressSanitizer, which needs malloc for itself, only operator new is counted.
namespace Korvane::Testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AllocationCounterSeesMalloc = false;
#else
inline constexpr bool AllocationCounterSeesMalloc = true;
#endif

// Allocations made so far.
[[nodiscard]] std::uint64_t AllocationCount();

// Checks that the counter sees both kinds of allocation (only operator new's where it counts no
// malloc); aborts with a message otherwise.
void VerifyAllocationCounter();

} // namespace Korvane::Testing

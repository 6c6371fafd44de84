/*
 * Counts the process's heap allocations in one relaxed atomic. Without AddressSanitizer, it
 * replaces malloc, calloc, realloc, memalign, aligned_alloc and posix_memalign, counts each call
 * and forwards it to glibc's `__libc_*` functions. Every global operator new is served by malloc
 * or aligned_alloc and every operator delete by free. So new is counted once: by malloc when
 * malloc is replaced, or by Allocate itself when it is not. A count is taken before forwarding, so
 * calls that then fail are counted too; free is never counted.
 */
#include "AllocationCounter.h"

#include <QString>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

using Korvane::Testing::AllocationCounterSeesMalloc;

namespace {
// Relaxed ordering suffices: only the total is read, not an order relative to other memory.
std::atomic<std::uint64_t> s_allocations{0};

void Count()
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if !defined(__SANITIZE_ADDRESS__)
// glibc's own allocator entry points, which the replacements below forward to.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *pointer);

void *malloc(std::size_t size)
{
    Count();
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size)
{
    Count();
    return __libc_calloc(count, size);
}

// Counted on every call, including a null pointer (a fresh allocation) and a shrink.
void *realloc(void *pointer, std::size_t size)
{
    Count();
    return __libc_realloc(pointer, size);
}

void *memalign(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

// Served by glibc's memalign.
void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **pointer, std::size_t alignment, std::size_t size)
{
    // Rejects, uncounted, an alignment that is not a power of two or not a multiple of the pointer
    // size, e.g. 4 on a 64-bit build or 24.
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    Count();
    void *result = __libc_memalign(alignment, size);
    if (!result) {
        // On failure `*pointer` is left as it was.
        return ENOMEM;
    }
    *pointer = result;
    return 0;
}

// Freeing is not an allocation, so it is forwarded without counting.
void free(void *pointer)
{
    __libc_free(pointer);
}
}
#endif

namespace {
// operator new's memory, from malloc (which counts it) or, where malloc is not counted, counted
// here.
void *Allocate(std::size_t size, std::size_t alignment = 0)
{
    if (!AllocationCounterSeesMalloc) {
        Count();
    }
    // A zero-byte new must still return a distinct non-null pointer, so it asks for one byte.
    size = size ? size : 1;
    if (alignment > alignof(std::max_align_t)) {
        // The size is rounded up to a multiple of the alignment, e.g. 100 bytes at 64 → (100 + 63)
        // / 64 × 64 = 128.
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    return std::malloc(size);
}

// Throws std::bad_alloc on a null result, as the throwing forms of operator new must.
void *AllocateOrThrow(std::size_t size, std::size_t alignment = 0)
{
    if (void *pointer = Allocate(size, alignment)) {
        return pointer;
    }
    throw std::bad_alloc();
}
} // namespace

void *operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}
void *operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}
void *operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, std::size_t(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, std::size_t(alignment));
}
// The nothrow forms return null on failure instead of throwing.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return Allocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return Allocate(size);
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return Allocate(size, std::size_t(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return Allocate(size, std::size_t(alignment));
}
// Every form of operator new obtains its memory from malloc or aligned_alloc, so every delete
// hands it to free, whatever size or alignment it is given.
void operator delete(void *pointer) noexcept
{
    std::free(pointer);
}
void operator delete[](void *pointer) noexcept
{
    std::free(pointer);
}
void operator delete(void *pointer, std::size_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void *pointer, std::size_t) noexcept
{
    std::free(pointer);
}
void operator delete(void *pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void *pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete(void *pointer, std::size_t, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void *pointer, std::size_t, std::align_val_t) noexcept
{
    std::free(pointer);
}

namespace Korvane::Testing {

std::uint64_t AllocationCount()
{
    return s_allocations.load(std::memory_order_relaxed);
}

// Expects exactly one count for `new int` and, for a 100-character QString, one count where malloc
// is replaced and none otherwise. Its buffer comes from malloc, not from operator new.
void VerifyAllocationCounter()
{
    const std::uint64_t before = AllocationCount();
    auto *object = new int(42);
    const std::uint64_t afterNew = AllocationCount();
    QString text(100, QChar(u'x'));
    const std::uint64_t afterString = AllocationCount();
    delete object;
    const std::uint64_t stringAllocations = AllocationCounterSeesMalloc ? 1 : 0;
    if (afterNew - before != 1 || afterString - afterNew != stringAllocations || text.size() != 100) {
        std::fprintf(stderr, "the allocation counter is blind (new: %llu, QString: %llu)\n",
                     static_cast<unsigned long long>(afterNew - before),
                     static_cast<unsigned long long>(afterString - afterNew));
        // Aborts rather than letting later allocation counts be trusted.
        std::abort();
    }
}

} // namespace Korvane::Testing

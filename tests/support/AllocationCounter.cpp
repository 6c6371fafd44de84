#include "AllocationCounter.h"

#include <QString>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

// glibc's own allocator entry points, which the replacements below forward to.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *pointer);
}

namespace {
std::atomic<std::uint64_t> s_allocations{0};

void Count()
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
}

void *NewOrThrow(std::size_t size)
{
    Count();
    if (void *pointer = __libc_malloc(size ? size : 1)) {
        return pointer;
    }
    throw std::bad_alloc();
}

void *AlignedNewOrThrow(std::size_t size, std::align_val_t alignment)
{
    Count();
    if (void *pointer = __libc_memalign(static_cast<std::size_t>(alignment), size ? size : 1)) {
        return pointer;
    }
    throw std::bad_alloc();
}
} // namespace

extern "C" {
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

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **pointer, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    Count();
    void *result = __libc_memalign(alignment, size);
    if (!result) {
        return ENOMEM;
    }
    *pointer = result;
    return 0;
}

void free(void *pointer)
{
    __libc_free(pointer);
}
}

void *operator new(std::size_t size)
{
    return NewOrThrow(size);
}
void *operator new[](std::size_t size)
{
    return NewOrThrow(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    Count();
    return __libc_malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    Count();
    return __libc_malloc(size ? size : 1);
}
void *operator new(std::size_t size, std::align_val_t alignment)
{
    return AlignedNewOrThrow(size, alignment);
}
void *operator new[](std::size_t size, std::align_val_t alignment)
{
    return AlignedNewOrThrow(size, alignment);
}
void operator delete(void *pointer) noexcept
{
    __libc_free(pointer);
}
void operator delete[](void *pointer) noexcept
{
    __libc_free(pointer);
}
void operator delete(void *pointer, std::size_t) noexcept
{
    __libc_free(pointer);
}
void operator delete[](void *pointer, std::size_t) noexcept
{
    __libc_free(pointer);
}
void operator delete(void *pointer, std::align_val_t) noexcept
{
    __libc_free(pointer);
}
void operator delete[](void *pointer, std::align_val_t) noexcept
{
    __libc_free(pointer);
}
void operator delete(void *pointer, std::size_t, std::align_val_t) noexcept
{
    __libc_free(pointer);
}
void operator delete[](void *pointer, std::size_t, std::align_val_t) noexcept
{
    __libc_free(pointer);
}

namespace Korvane::Bench {

std::uint64_t AllocationCount()
{
    return s_allocations.load(std::memory_order_relaxed);
}

void VerifyAllocationCounter()
{
    const std::uint64_t before = AllocationCount();
    auto *object = new int(42);
    const std::uint64_t afterNew = AllocationCount();
    QString text(100, QChar(u'x'));
    const std::uint64_t afterString = AllocationCount();
    delete object;
    if (afterNew - before != 1 || afterString - afterNew != 1 || text.size() != 100) {
        std::fprintf(stderr, "korvane-bench: the allocation counter is blind (new: %llu, QString: %llu)\n",
                     static_cast<unsigned long long>(afterNew - before),
                     static_cast<unsigned long long>(afterString - afterNew));
        std::abort();
    }
}

} // namespace Korvane::Bench

/*
 * The byte count alone picks plain or aligned operator new, and the release repeats that test to
 * pick the matching delete.
 */
#include "store/LargePages.h"

#include <sys/mman.h>

namespace store {

namespace {

constexpr std::size_t roundedUp(std::size_t bytes)
{
    // Works because the page size is a power of two: 2 MB + 1 byte gives 4 MB.
    return (bytes + kLargePage - 1) & ~(kLargePage - 1);
}

} // namespace

void* allocateLarge(std::size_t bytes)
{
    if (bytes < kLargeFrom)
        return ::operator new(bytes);
    // Keeps the rounding below from wrapping to a small room.
    if (bytes > std::size_t(-1) - kLargePage)
        throw std::bad_alloc();
    const std::size_t room = roundedUp(bytes);
    void* p = ::operator new (room, std::align_val_t{kLargePage});
#if defined(MADV_HUGEPAGE)
    // Where the kernel has no large pages to give, this changes nothing.
    ::madvise(p, room, MADV_HUGEPAGE);
#endif
    return p;
}

void releaseLarge(void* p, std::size_t bytes) noexcept
{
    if (bytes < kLargeFrom)
        ::operator delete(p);
    else
        ::operator delete (p, std::align_val_t{kLargePage});
}

LargeBytes makeLargeBytes(std::size_t bytes)
{
    // Changed before both uses, so that block and deleter agree on the size.
    bytes = bytes == 0 ? 1 : bytes;
    return LargeBytes(static_cast<char*>(allocateLarge(bytes)), LargeBytesDeleter(bytes));
}

} // namespace store

#pragma once

// Memory for the large arrays of a table's columns, on large-page (2 MB) boundaries. An array
// of a column of a million rows is megabytes; placed anywhere, its first and last stretch are
// filled a 4 KB page at a time, and those small-page faults were a good part of an open. An
// array from kLargeFrom up is therefore given whole large pages, the kernel asked to back them
// with large pages; a smaller one is allocated as usual, so that a small table stays small.

#include <cstddef>
#include <memory>
#include <new>

namespace store {

inline constexpr std::size_t kLargePage = std::size_t(2) << 20;
inline constexpr std::size_t kLargeFrom = kLargePage;

// `bytes` of memory, on a large-page boundary with the room rounded up to whole large pages
// when `bytes` is from kLargeFrom up; release with releaseLarge() and the same `bytes`.
void* allocateLarge(std::size_t bytes);
void releaseLarge(void* p, std::size_t bytes) noexcept;

// The allocator of a column's arrays.
template <class T> struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <class U> LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { releaseLarge(p, n * sizeof(T)); }

    template <class U> bool operator==(const LargePageAllocator<U>&) const noexcept { return true; }
};

// A block of bytes from allocateLarge(), released with its size.
class LargeBytesDeleter {
public:
    LargeBytesDeleter() = default;
    explicit LargeBytesDeleter(std::size_t bytes) : m_bytes(bytes) {}
    void operator()(char* p) const noexcept { releaseLarge(p, m_bytes); }

private:
    std::size_t m_bytes = 0;
};
using LargeBytes = std::unique_ptr<char[], LargeBytesDeleter>;

// Uninitialised room for `bytes` bytes (at least one).
LargeBytes makeLargeBytes(std::size_t bytes);

} // namespace store

/*
 * Finds the first quote, ampersand or '<' in a byte range, with the instructions chosen at run
 * time. findValueStopWide calls through an atomic function pointer that is set at start-up from
 * what the processor reports. The AVX2 search takes blocks of 32 bytes and hands the rest to the
 * SSE2 one, which in turn leaves its last few bytes to a byte loop, so no block is loaded past the
 * end. The setter for tests stores the reported width and the pointer together.
 */
#include "store/ValueScan.h"

#include <atomic>
#include <cstdint>

namespace store::scan {

namespace {

bool isStop(char c, char quote)
{
    return c == quote || c == '&' || c == '<';
}

const char* tail(const char* p, const char* end, char quote)
{
    while (p != end && !isStop(*p, quote))
        ++p;
    return p;
}

// 32 bytes a step as two SSE2 halves, whose masks are joined so that the step ends in one test.
const char* findWithSse2(const char* p, const char* end, char quote)
{
#if defined(__SSE2__)
    const __m128i quotes = _mm_set1_epi8(quote);
    const __m128i ampersands = _mm_set1_epi8('&');
    const __m128i angles = _mm_set1_epi8('<');
    const auto stops = [&](const char* at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quotes), _mm_cmpeq_epi8(chunk, ampersands)),
                         _mm_cmpeq_epi8(chunk, angles))));
    };
    while (end - p >= 32) {
        // Bit n of the joined mask stands for byte n of the step, so the lowest set bit is the
        // first stop: a quote at offset 20 is bit 4 of the second half, shifted to bit 20.
        const std::uint32_t mask = stops(p) | (stops(p + 16) << 16);
        if (mask != 0)
            return p + __builtin_ctz(mask);
        p += 32;
    }
    if (end - p >= 16) {
        if (const unsigned mask = stops(p))
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    return tail(p, end, quote);
}

#if defined(QUILLON_SCAN_AVX2)
// AVX2 is enabled for this function alone, so it may run only where hasAvx2 gives true; finderFor
// does not check that itself.
[[gnu::target("avx2")]] const char* findWithAvx2(const char* p, const char* end, char quote)
{
    const __m256i quotes = _mm256_set1_epi8(quote);
    const __m256i ampersands = _mm256_set1_epi8('&');
    const __m256i angles = _mm256_set1_epi8('<');
    while (end - p >= 32) {
        const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hits = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(chunk, quotes), _mm256_cmpeq_epi8(chunk, ampersands)),
            _mm256_cmpeq_epi8(chunk, angles));
        if (const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits)))
            return p + __builtin_ctz(mask);
        p += 32;
    }
    return findWithSse2(p, end, quote); // the last 31 bytes or fewer
}
#endif

using Finder = const char* (*)(const char*, const char*, char);

bool hasAvx2()
{
#if defined(QUILLON_SCAN_AVX2)
    __builtin_cpu_init(); // may run before the constructors that would have done it
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

Finder finderFor(Width width)
{
#if defined(QUILLON_SCAN_AVX2)
    if (width == Width::Avx2)
        return findWithAvx2;
#endif
    (void)width;
    return findWithSse2;
}

Width best()
{
    return hasAvx2() ? Width::Avx2 : Width::Sse2;
}

// Two separate atomics, written one after the other: a search running during a switch may use
// either width, and both find the same stop.
std::atomic<Width> chosen{best()};
std::atomic<Finder> finder{finderFor(best())};

} // namespace

const char* findValueStopWide(const char* p, const char* end, char quote)
{
    return finder.load(std::memory_order_relaxed)(p, end, quote);
}

Width width()
{
    return chosen.load(std::memory_order_relaxed);
}

bool setWidthForTesting(Width wanted)
{
    if (wanted == Width::Avx2 && !hasAvx2())
        return false;
    chosen.store(wanted, std::memory_order_relaxed);
    finder.store(finderFor(wanted), std::memory_order_relaxed);
    return true;
}

void resetWidthForTesting()
{
    setWidthForTesting(best());
}

} // namespace store::scan

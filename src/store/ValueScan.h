#pragma once

// Finding where an attribute value stops: its closing quote, or the '&' of a reference, or a
// '<' that no value may hold. The search runs over every byte of every value of a table file,
// so it compares whole blocks at once: 32 bytes a step, with AVX2 where the processor has it
// (chosen at run time) and two SSE2 halves elsewhere. Not part of the store's public interface.

#include "store/Value.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLON_SCAN_AVX2 1
#include <immintrin.h>
#endif

namespace store::scan {

// The wide search from `p` on: the first `quote`, '&' or '<' in [p, end), or `end`.
const char* findValueStopWide(const char* p, const char* end, char quote);

// The same. Most values are a few bytes long: the first sixteen are looked at here, inline,
// and only a longer value goes on to the wide search.
inline const char* findValueStop(const char* p, const char* end, char quote)
{
#if defined(__SSE2__)
    if (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(quote)),
                                                       _mm_cmpeq_epi8(chunk, _mm_set1_epi8('&'))),
                                          _mm_cmpeq_epi8(chunk, _mm_set1_epi8('<')));
        if (const int mask = _mm_movemask_epi8(hits))
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    return findValueStopWide(p, end, quote);
}

// The closing `quote` of a value that has no reference or '<' before it, within the sixteen
// bytes from `p` on: where it stands, or nullptr (then findValueStop tells what comes first).
// Told from the compare masks alone, so the common short value ends without a look at the
// byte where it stops.
inline const char* findPlainEnd(const char* p, const char* end, char quote)
{
#if defined(__SSE2__)
    if (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto quotes =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(quote))));
        const auto others = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(chunk, _mm_set1_epi8('&')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('<')))));
        const unsigned before = (quotes & (0u - quotes)) - 1; // the bytes before the first quote
        if (quotes != 0 && (others & before) == 0)
            return p + __builtin_ctz(quotes);
    }
#else
    (void)p;
    (void)end;
    (void)quote;
#endif
    return nullptr;
}

// ---- the plain forms of numbers and dates, read straight from the bytes ----------------------
//
// The forms the writer writes, read inline where the value stands: most fields of a table are
// short whole numbers, scores and dates, and the general conversions (valuetext) cost several
// times more than these. Each gives false for any other form, also for one that is a good value
// in another spelling; the caller then asks the general conversion, which decides. Where these
// give true, the value is the one the general conversion gives.

// "-"? and 1 to 18 digits.
inline bool parsePlainInteger(const char* p, std::size_t size, long long& out)
{
    const bool negative = size != 0 && *p == '-';
    p += negative;
    size -= negative;
    if (size == 0 || size > 18)
        return false;
    long long value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned('0');
        if (digit > 9)
            return false;
        value = value * 10 + static_cast<long long>(digit);
    }
    out = negative ? -value : value;
    return true;
}

// "-"?, digits, and optionally "." and more digits: at most 15 digits in all, which a double
// holds exactly, as it does the power of ten they are divided by, so that the one division
// rounds as the general conversion does.
inline bool parsePlainDecimal(const char* p, std::size_t size, double& out)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = size != 0 && *p == '-';
    p += negative;
    size -= negative;
    if (size == 0 || size > 16)
        return false;
    unsigned long long digits = 0;
    std::size_t i = 0;
    for (; i < size; ++i) {
        const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned('0');
        if (digit > 9)
            break;
        digits = digits * 10 + digit;
    }
    std::size_t fraction = 0;
    if (i < size) {
        if (p[i] != '.' || i == 0 || i + 1 == size)
            return false;
        fraction = size - i - 1;
        for (++i; i < size; ++i) {
            const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned('0');
            if (digit > 9)
                return false;
            digits = digits * 10 + digit;
        }
    }
    if (size - (fraction != 0) > 15)
        return false;
    const double value = fraction != 0 ? double(digits) / powers[fraction] : double(digits);
    out = negative ? -value : value;
    return true;
}

// "yyyy-mm-ddThh:mm:ss" exactly, with its calendar checked: the fields, or false.
struct PlainDate {
    int year, month, day, hour, minute, second;
};
inline bool parsePlainDate(const char* p, std::size_t size, PlainDate& out)
{
    if (size != 19 || p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':')
        return false;
    const auto two = [p](int at) {
        const unsigned high = static_cast<unsigned char>(p[at]) - unsigned('0');
        const unsigned low = static_cast<unsigned char>(p[at + 1]) - unsigned('0');
        return high > 9 || low > 9 ? -1 : int(high * 10 + low);
    };
    const int century = two(0), year = two(2), month = two(5), day = two(8), hour = two(11), minute = two(14),
              second = two(17);
    if ((century | year | month | day | hour | minute | second) < 0)
        return false;
    out.year = century * 100 + year;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return false;
    if (day > daysInMonth(out.year, month))
        return false;
    out.month = month;
    out.day = day;
    out.hour = hour;
    out.minute = minute;
    out.second = second;
    return true;
}

// The closing `quote` of a value that has no reference or '<' before it, within the 64 bytes
// from `p` on, which must be there to read (the scanner's window holds them): where it stands,
// or nullptr. `ascii` is set when the value's bytes are all ASCII, and so well-formed UTF-8.
// Values of up to 63 bytes are nearly all the values of a table (an address of a dozen Chinese
// characters is some 40); the second 32 bytes are looked at only when the first hold no quote.
inline const char* findShortEnd(const char* p, char quote, bool& ascii)
{
#if defined(__SSE2__)
    const __m128i quotes = _mm_set1_epi8(quote), ampersands = _mm_set1_epi8('&'), angles = _mm_set1_epi8('<');
    // The quotes, the other stops and the bytes past ASCII of the 32 bytes at `at`.
    const auto masks = [quotes, ampersands, angles](const char* at, std::uint32_t& quoteBits,
                                                    std::uint32_t& otherBits, std::uint32_t& highBits) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        const auto bits = [](__m128i a, __m128i b) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(a)) |
                   (static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16);
        };
        quoteBits = bits(_mm_cmpeq_epi8(low, quotes), _mm_cmpeq_epi8(high, quotes));
        otherBits = bits(_mm_or_si128(_mm_cmpeq_epi8(low, ampersands), _mm_cmpeq_epi8(low, angles)),
                         _mm_or_si128(_mm_cmpeq_epi8(high, ampersands), _mm_cmpeq_epi8(high, angles)));
        highBits = bits(low, high);
    };
    std::uint32_t quoteBits, otherBits, highBits;
    masks(p, quoteBits, otherBits, highBits);
    std::uint64_t allQuotes = quoteBits, allOthers = otherBits, allHigh = highBits;
    if (quoteBits == 0) {
        if (otherBits != 0)
            return nullptr;
        masks(p + 32, quoteBits, otherBits, highBits);
        allQuotes = std::uint64_t(quoteBits) << 32;
        allOthers = std::uint64_t(otherBits) << 32;
        allHigh |= std::uint64_t(highBits) << 32;
    }
    const std::uint64_t before = (allQuotes & (0 - allQuotes)) - 1; // the bytes before the first quote
    if (allQuotes == 0 || (allOthers & before) != 0)
        return nullptr;
    ascii = (allHigh & before) == 0;
    return p + __builtin_ctzll(allQuotes);
#else
    (void)p;
    (void)quote;
    (void)ascii;
    return nullptr;
#endif
}

// True when the `size` bytes (at most 63) at `p`, which may be read 64 bytes far, are ASCII and
// characters of three bytes led by E1-EC, EE or EF (where every continuation is allowed: most
// of Chinese): well-formed UTF-8 then. False says nothing; the full check decides.
inline bool isPlainUtf8(const char* p, std::size_t size)
{
#if defined(__SSE2__)
    std::uint64_t high = 0, continuation = 0, lead = 0;
    const auto block = [&](int at) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        high |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(b))) << at;
        continuation |= std::uint64_t(static_cast<unsigned>(
                            _mm_movemask_epi8(_mm_cmplt_epi8(b, _mm_set1_epi8(static_cast<char>(0xC0))))))
                        << at;
        const __m128i leads =
            _mm_andnot_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xED))),
                             _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(static_cast<char>(0xE0))),
                                           _mm_cmplt_epi8(b, _mm_set1_epi8(static_cast<char>(0xF0)))));
        lead |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(leads))) << at;
    };
    block(0);
    block(16);
    if (size > 32) {
        block(32);
        block(48);
    }
    // A lead in the last two bytes wants continuations past the end, which the mask leaves out:
    // then the two sides differ, also where the shift drops the bit past the 64th.
    const std::uint64_t inside = (std::uint64_t(1) << size) - 1;
    high &= inside;
    continuation &= inside;
    lead &= inside;
    return high == (continuation | lead) && continuation == ((lead << 1) | (lead << 2));
#else
    (void)p;
    (void)size;
    return false;
#endif
}

// ---- the wide steps of the scanner's loop over the fields of a row -------------------------
//
// The start of an attribute ("name='") compared, a value's end found and its UTF-8 told plain,
// in the instructions of one width, for the loop (DataScanner) to be built once for each. Each
// reads where the loop has made sure the bytes are there: 32 bytes of the text and of the
// wanted start, 64 bytes of a value.

struct Sse2Steps {
    // The bytes of `wanted` that `mask` has a bit for (the first 32 at most) stand at `at`.
    static bool sameStart(const char* at, const char* wanted, std::uint32_t mask)
    {
#if defined(__SSE2__)
        const auto same = [at, wanted](int half) {
            const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * half));
            const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wanted + 16 * half));
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, want))) << (16 * half);
        };
        const std::uint32_t low = same(0);
        if ((low & mask & 0xFFFF) != (mask & 0xFFFF))
            return false;
        return (mask >> 16) == 0 || ((low | same(1)) & mask) == mask;
#else
        (void)at;
        (void)wanted;
        (void)mask;
        return false;
#endif
    }
    static const char* findShortEnd(const char* p, char quote, bool& ascii)
    {
        return scan::findShortEnd(p, quote, ascii);
    }
    static bool isPlainUtf8(const char* p, std::size_t size)
    {
        return scan::isPlainUtf8(p, size);
    }
};

#if defined(QUILLON_SCAN_AVX2)
// The same, 32 bytes a step: the scanner's loop takes these where the processor has AVX2.
struct Avx2Steps {
    [[gnu::target("avx2")]] static __m256i load(const char* at)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    [[gnu::target("avx2")]] static std::uint32_t bits(__m256i mask)
    {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(mask));
    }
    [[gnu::target("avx2")]] static bool sameStart(const char* at, const char* wanted, std::uint32_t mask)
    {
        return (bits(_mm256_cmpeq_epi8(load(at), load(wanted))) & mask) == mask;
    }
    // The quotes, the other stops and the bytes past ASCII of the 32 bytes at `at`.
    [[gnu::target("avx2")]] static void stops(const char* at, char quote, std::uint32_t& quoteBits,
                                              std::uint32_t& otherBits, std::uint32_t& highBits)
    {
        const __m256i b = load(at);
        quoteBits = bits(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(quote)));
        otherBits = bits(_mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('&')),
                                         _mm256_cmpeq_epi8(b, _mm256_set1_epi8('<'))));
        highBits = bits(b);
    }
    // As scan::findShortEnd.
    [[gnu::target("avx2")]] static const char* findShortEnd(const char* p, char quote, bool& ascii)
    {
        std::uint32_t quoteBits, otherBits, highBits;
        stops(p, quote, quoteBits, otherBits, highBits);
        std::uint64_t allQuotes = quoteBits, allOthers = otherBits, allHigh = highBits;
        if (quoteBits == 0) {
            if (otherBits != 0)
                return nullptr;
            stops(p + 32, quote, quoteBits, otherBits, highBits);
            allQuotes = std::uint64_t(quoteBits) << 32;
            allOthers = std::uint64_t(otherBits) << 32;
            allHigh |= std::uint64_t(highBits) << 32;
        }
        const std::uint64_t before = (allQuotes & (0 - allQuotes)) - 1;
        if (allQuotes == 0 || (allOthers & before) != 0)
            return nullptr;
        ascii = (allHigh & before) == 0;
        return p + __builtin_ctzll(allQuotes);
    }
    // The bytes past ASCII, the continuations and the leads of plain characters (E1-EC, EE, EF)
    // of the 32 bytes at `at`.
    [[gnu::target("avx2")]] static void utf8Bytes(const char* at, std::uint32_t& high,
                                                  std::uint32_t& continuation, std::uint32_t& lead)
    {
        const __m256i b = load(at);
        high = bits(b);
        continuation = bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0xC0)), b));
        const __m256i leads = _mm256_andnot_si256(
            _mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(0xED))),
            _mm256_and_si256(_mm256_cmpgt_epi8(b, _mm256_set1_epi8(static_cast<char>(0xE0))),
                             _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0xF0)), b)));
        lead = bits(leads);
    }
    // As scan::isPlainUtf8.
    [[gnu::target("avx2")]] static bool isPlainUtf8(const char* p, std::size_t size)
    {
        std::uint32_t high0, continuation0, lead0, high1 = 0, continuation1 = 0, lead1 = 0;
        utf8Bytes(p, high0, continuation0, lead0);
        if (size > 32)
            utf8Bytes(p + 32, high1, continuation1, lead1);
        const std::uint64_t inside = (std::uint64_t(1) << size) - 1;
        const std::uint64_t high = (high0 | std::uint64_t(high1) << 32) & inside;
        const std::uint64_t continuation = (continuation0 | std::uint64_t(continuation1) << 32) & inside;
        const std::uint64_t lead = (lead0 | std::uint64_t(lead1) << 32) & inside;
        return high == (continuation | lead) && continuation == ((lead << 1) | (lead << 2));
    }
};
#endif

// The instructions of the wide search. Tests run the search with each one the processor has.
enum class Width { Sse2, Avx2 };
Width width();
// False, and nothing changed, when the processor lacks them.
bool setWidthForTesting(Width width);
// Back to what the processor does best.
void resetWidthForTesting();

} // namespace store::scan

#pragma once

// Finding where an attribute value stops: its closing quote, or the '&' of a reference, or a
// '<' that no value may hold. The search runs over every byte of every value of a table file,
// so it compares whole blocks at once: 32 bytes a step, with AVX2 where the processor has it
// (chosen at run time) and two SSE2 halves elsewhere. Not part of the store's public interface.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// The instructions of the wide search. Tests run the search with each one the processor has.
enum class Width { Sse2, Avx2 };
Width width();
// False, and nothing changed, when the processor lacks them.
bool setWidthForTesting(Width width);
// Back to what the processor does best.
void resetWidthForTesting();

} // namespace store::scan

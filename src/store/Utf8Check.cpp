#include "store/Utf8Check.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLON_UTF8_AVX2 1
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace store::utf8 {

namespace {

// One code point at a time, with runs of ASCII skipped sixteen bytes at a time. This finds
// the offset of a fault; on machines with AVX2 the block check below says first whether there
// is one at all.
std::size_t firstInvalidByteWise(const unsigned char* s, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
#if defined(__SSE2__)
        while (i + 16 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const int stop = _mm_movemask_epi8(chunk);
            if (stop != 0) {
                i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(stop)));
                break;
            }
            i += 16;
        }
        if (i >= size)
            break;
#endif
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= size || (s[i + 1] & 0xC0) != 0x80)
                return i;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 >= size)
                return i;
            const unsigned char c1 = s[i + 1], c2 = s[i + 2];
            if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80)
                return i;
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) // overlong, or a surrogate
                return i;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (i + 3 >= size)
                return i;
            const unsigned char c1 = s[i + 1];
            if ((c1 & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80 || (s[i + 3] & 0xC0) != 0x80)
                return i;
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) // overlong, or past U+10FFFF
                return i;
            i += 4;
        } else {
            return i; // a continuation byte without a lead, or a lead that UTF-8 never uses
        }
    }
    return std::string_view::npos;
}

#if defined(QUILLON_UTF8_AVX2)

// Checks 32 bytes at a time with table look-ups instead of decoding: most table files are
// Chinese text, three bytes a character, where decoding one character at a time was the
// largest single cost of a read. The method is the one of Keiser and Lemire, "Validating
// UTF-8 in less than one instruction per byte" (2021): every fault of UTF-8 shows in a
// pair of neighbouring bytes, except a missing or extra third or fourth byte, which shows
// in the distance to the last lead byte.
//
// Each table maps four bits of a byte to the set of faults that those bits allow; a pair of
// bytes is faulty when some fault is allowed by the high and low half of the first byte and
// by the high half of the second.
constexpr std::uint8_t TooShort = 1 << 0;     // a lead byte, then no continuation byte
constexpr std::uint8_t TooLong = 1 << 1;      // an ASCII byte, then a continuation byte
constexpr std::uint8_t Overlong3 = 1 << 2;    // E0 80..9F
constexpr std::uint8_t TooLarge = 1 << 3;     // F4 90..BF, F5..FF
constexpr std::uint8_t Surrogate = 1 << 4;    // ED A0..BF
constexpr std::uint8_t Overlong2 = 1 << 5;    // C0, C1
constexpr std::uint8_t TooLarge1000 = 1 << 6; // F5..FF 80..8F
constexpr std::uint8_t Overlong4 = 1 << 6;    // F0 80..8F (shares the bit: same second bytes)
constexpr std::uint8_t TwoConts = 1 << 7;     // two continuation bytes: a fault unless expected
constexpr std::uint8_t Carry = TooShort | TooLong | TwoConts; // faults that any low half allows

// clang-format off
// Indexed by the high half of the first byte of a pair.
constexpr std::uint8_t kFirstHigh[16] = {
    TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, // 0_..7_: ASCII
    TwoConts, TwoConts, TwoConts, TwoConts,                                 // 8_..B_: continuation
    TooShort | Overlong2,                                                   // C_
    TooShort,                                                               // D_
    TooShort | Overlong3 | Surrogate,                                       // E_
    TooShort | TooLarge | TooLarge1000 | Overlong4,                         // F_
};
// Indexed by the low half of the first byte.
constexpr std::uint8_t kFirstLow[16] = {
    Carry | Overlong3 | Overlong2 | Overlong4,   // _0: C0, E0, F0
    Carry | Overlong2,                           // _1: C1
    Carry,                                       // _2
    Carry,                                       // _3
    Carry | TooLarge,                            // _4: F4
    Carry | TooLarge | TooLarge1000,             // _5
    Carry | TooLarge | TooLarge1000,             // _6
    Carry | TooLarge | TooLarge1000,             // _7
    Carry | TooLarge | TooLarge1000,             // _8
    Carry | TooLarge | TooLarge1000,             // _9
    Carry | TooLarge | TooLarge1000,             // _A
    Carry | TooLarge | TooLarge1000,             // _B
    Carry | TooLarge | TooLarge1000,             // _C
    Carry | TooLarge | TooLarge1000 | Surrogate, // _D: ED
    Carry | TooLarge | TooLarge1000,             // _E
    Carry | TooLarge | TooLarge1000,             // _F
};
// Indexed by the high half of the second byte.
constexpr std::uint8_t kSecondHigh[16] = {
    TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, // ASCII
    TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4,          // 80..8F
    TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge,                          // 90..9F
    TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,                          // A0..AF
    TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,                          // B0..BF
    TooShort, TooShort, TooShort, TooShort,                                         // leads
};
// clang-format on

// table[nibble] for every byte. The shuffle looks up within each 128-bit half, so the table
// stands in both halves.
[[gnu::target("avx2")]] inline __m256i lookUp(const std::uint8_t (&table)[16], __m256i nibbles)
{
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(half), nibbles);
}

[[gnu::target("avx2")]] inline __m256i highNibbles(__m256i bytes)
{
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

[[gnu::target("avx2")]] inline __m256i lowNibbles(__m256i bytes)
{
    return _mm256_and_si256(bytes, _mm256_set1_epi8(0x0F));
}

// The block shifted by `n` bytes towards its end, with the last bytes of `previous` in front.
template <int n> [[gnu::target("avx2")]] inline __m256i shiftedIn(__m256i block, __m256i previous)
{
    return _mm256_alignr_epi8(block, _mm256_permute2x128_si256(previous, block, 0x21), 16 - n);
}

// The faults of the pairs (byte before, byte) in `block`, one bit set per fault found.
[[gnu::target("avx2")]] inline __m256i pairFaults(__m256i block, __m256i previous)
{
    const __m256i before = shiftedIn<1>(block, previous);
    const __m256i byFirst =
        _mm256_and_si256(lookUp(kFirstHigh, highNibbles(before)), lookUp(kFirstLow, lowNibbles(before)));
    return _mm256_and_si256(byFirst, lookUp(kSecondHigh, highNibbles(block)));
}

// Two continuation bytes in a row are right exactly where a three-byte lead stands two
// bytes back or a four-byte lead three bytes back; there the pair check's TwoConts bit must be
// set, and nowhere else.
[[gnu::target("avx2")]] inline __m256i sequenceFaults(__m256i block, __m256i previous, __m256i pairs)
{
    const __m256i twoBack = shiftedIn<2>(block, previous);
    const __m256i threeBack = shiftedIn<3>(block, previous);
    // Saturating subtraction leaves the top bit set only for bytes >= E0 (and >= F0).
    const __m256i thirdByte = _mm256_subs_epu8(twoBack, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourthByte = _mm256_subs_epu8(threeBack, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i expected =
        _mm256_and_si256(_mm256_or_si256(thirdByte, fourthByte), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(expected, pairs);
}

// Non-zero where the block ends inside a sequence: a lead byte in one of its last three bytes
// that wants more bytes than the block has left.
[[gnu::target("avx2")]] inline __m256i unfinishedAtEnd(__m256i block)
{
    const __m256i limits = _mm256_setr_epi8(                            //
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,             //
        static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    return _mm256_subs_epu8(block, limits);
}

// The state carried from one block to the next.
struct BlockCheck {
    __m256i faults;
    __m256i previous;
    __m256i previousUnfinished;

    [[gnu::target("avx2")]] void add(__m256i block)
    {
        if (_mm256_movemask_epi8(block) == 0) {
            // All ASCII: only a sequence left open by the block before can be wrong.
            faults = _mm256_or_si256(faults, previousUnfinished);
            previousUnfinished = _mm256_setzero_si256();
        } else {
            const __m256i pairs = pairFaults(block, previous);
            faults = _mm256_or_si256(faults, sequenceFaults(block, previous, pairs));
            previousUnfinished = unfinishedAtEnd(block);
        }
        previous = block;
    }
};

[[gnu::target("avx2")]] bool isValidByBlocks(const unsigned char* s, std::size_t size)
{
    BlockCheck check{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32)
        check.add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    if (i < size) {
        // The rest, padded with spaces: a sequence cut off by the end then shows as too short.
        alignas(32) unsigned char tail[32];
        std::memset(tail, ' ', sizeof tail);
        std::memcpy(tail, s + i, size - i);
        check.add(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
    }
    const __m256i faults = _mm256_or_si256(check.faults, check.previousUnfinished);
    return _mm256_testz_si256(faults, faults) != 0;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

} // namespace

void append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t firstInvalid(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
#if defined(QUILLON_UTF8_AVX2)
    if (hasAvx2() && isValidByBlocks(s, bytes.size()))
        return std::string_view::npos;
#endif
    return firstInvalidByteWise(s, bytes.size());
}

} // namespace store::utf8

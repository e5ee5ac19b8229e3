#pragma once

// The writer's output: bytes gathered in one buffer of a fixed size and handed on a chunk at a
// time, so that a table of any size is written through the same small buffer and never stands
// whole in memory. Values are formatted straight into the buffer: whole numbers and dates in
// fixed width, text escaped sixteen bytes at a time. Not part of the store's public interface.

#include "store/AtomicFile.h"
#include "store/Value.h"
#include "store/ValueText.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace store {

// The bytes that the writer escapes: & ' " < >.
struct MarkupTable {
    bool is[256] = {};
    constexpr MarkupTable()
    {
        for (const char c : {'&', '\'', '"', '<', '>'})
            is[static_cast<unsigned char>(c)] = true;
    }
};
inline constexpr MarkupTable kMarkup{};

class ChunkedOutput {
public:
    static constexpr std::size_t kChunk = 256 * 1024;
    // The most that room() may ask for at once.
    static constexpr std::size_t kLongestPiece = 64;

    explicit ChunkedOutput(const ByteSink& sink)
        : m_sink(sink), m_buffer(std::make_unique_for_overwrite<char[]>(kChunk))
    {
    }

    // Hands what the buffer holds to the sink.
    void flush()
    {
        if (m_used == 0)
            return;
        m_sink(std::string_view(m_buffer.get(), m_used));
        m_flushed += m_used;
        m_used = 0;
    }

    // Bytes written so far, flushed or not.
    std::size_t position() const { return m_flushed + m_used; }

    void append(std::string_view bytes)
    {
        if (bytes.size() <= kChunk - m_used) {
            copy(m_buffer.get() + m_used, bytes.data(), bytes.size());
            m_used += bytes.size();
            return;
        }
        appendLong(bytes);
    }

    void push(char c)
    {
        if (m_used == kChunk)
            flush();
        m_buffer[m_used++] = c;
    }

    void tabs(int count)
    {
        char* p = room(kLongestPiece);
        for (int i = 0; i < count && i < int(kLongestPiece); ++i)
            *p++ = '\t';
        commit(p);
    }

    // At least `size` (at most kLongestPiece) free bytes in a row at the returned position; what
    // was put there counts once commit() is given the end of it.
    char* room(std::size_t size)
    {
        if (kChunk - m_used < size)
            flush();
        return m_buffer.get() + m_used;
    }
    void commit(char* end) { m_used = static_cast<std::size_t>(end - m_buffer.get()); }

    // Text with the five markup characters as numeric character references ("&#x27;"), every
    // other byte as it is.
    void escaped(std::string_view text)
    {
        const char* p = text.data();
        const char* const end = p + text.size();
        if (text.size() < 16) {
            // Short texts (most names and numbers) are looked at byte by byte in one table.
            while (p != end && !kMarkup.is[static_cast<unsigned char>(*p)])
                ++p;
            if (p == end)
                return append(text);
            p = text.data();
        }
        while (p != end) {
            const char* stop = findMarkup(p, end);
            append(std::string_view(p, static_cast<std::size_t>(stop - p)));
            if (stop == end)
                return;
            static const char hex[] = "0123456789abcdef";
            const auto c = static_cast<unsigned char>(*stop);
            char* out = room(6);
            out[0] = '&';
            out[1] = '#';
            out[2] = 'x';
            out[3] = hex[c >> 4];
            out[4] = hex[c & 15];
            out[5] = ';';
            commit(out + 6);
            p = stop + 1;
        }
    }

    // The same escaping into a text.
    static void escapeInto(std::string& out, std::string_view text)
    {
        for (const char c : text) {
            if (!isMarkup(c)) {
                out.push_back(c);
                continue;
            }
            static const char hex[] = "0123456789abcdef";
            const auto b = static_cast<unsigned char>(c);
            out += "&#x";
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
            out.push_back(';');
        }
    }

    void integer(std::int64_t v)
    {
        char* p = room(24);
        commit(std::to_chars(p, p + 24, v).ptr);
    }

    void unsignedInteger(std::uint64_t v)
    {
        char* p = room(24);
        commit(std::to_chars(p, p + 24, v).ptr);
    }

    // "yyyy-mm-dd", fixed width.
    void date(const DateTime& dt)
    {
        if (!fitsFixedWidth(dt))
            return appendSlowly(dt,
                                [](std::string& out, const DateTime& v) { valuetext::appendDate(out, v); });
        char* p = room(10);
        putDate(p, dt);
        commit(p + 10);
    }

    // "hh:mm:ss" and the fraction digits the value carries (all nine when it has a fraction
    // but no count of digits).
    void time(const DateTime& dt)
    {
        if (!fitsFixedWidth(dt))
            return appendSlowly(dt,
                                [](std::string& out, const DateTime& v) { valuetext::appendTime(out, v); });
        char* p = room(18);
        commit(putTime(p, dt));
    }

    // Date, `separator`, time.
    void dateTime(const DateTime& dt, char separator)
    {
        if (!fitsFixedWidth(dt))
            return appendSlowly(dt, [separator](std::string& out, const DateTime& v) {
                valuetext::appendDateTime(out, v, separator);
            });
        char* p = room(29);
        putDate(p, dt);
        p[10] = separator;
        commit(putTime(p + 11, dt));
    }

private:
    // Copies of a few bytes without a call: two overlapping words cover every length up to 16.
    static void copy(char* to, const char* from, std::size_t size)
    {
        if (size >= 8 && size <= 16) {
            std::uint64_t a, b;
            std::memcpy(&a, from, 8);
            std::memcpy(&b, from + size - 8, 8);
            std::memcpy(to, &a, 8);
            std::memcpy(to + size - 8, &b, 8);
        } else if (size >= 4 && size < 8) {
            std::uint32_t a, b;
            std::memcpy(&a, from, 4);
            std::memcpy(&b, from + size - 4, 4);
            std::memcpy(to, &a, 4);
            std::memcpy(to + size - 4, &b, 4);
        } else if (size < 4) {
            for (std::size_t i = 0; i < size; ++i)
                to[i] = from[i];
        } else {
            std::memcpy(to, from, size);
        }
    }

    void appendLong(std::string_view bytes)
    {
        while (!bytes.empty()) {
            if (m_used == kChunk)
                flush();
            const std::size_t part = std::min(bytes.size(), kChunk - m_used);
            std::memcpy(m_buffer.get() + m_used, bytes.data(), part);
            m_used += part;
            bytes.remove_prefix(part);
        }
    }

    // Every part within its width: a value that the calendar check would refuse (built by hand)
    // is written as the general routine writes it.
    static bool fitsFixedWidth(const DateTime& dt)
    {
        return dt.year >= 0 && dt.year <= 9999 && dt.month >= 0 && dt.month <= 99 && dt.day >= 0 &&
               dt.day <= 99 && dt.hour >= 0 && dt.hour <= 99 && dt.minute >= 0 && dt.minute <= 99 &&
               dt.second >= 0 && dt.second <= 99;
    }

    template <class Format> void appendSlowly(const DateTime& dt, Format format)
    {
        std::string text;
        format(text, dt);
        append(text);
    }

    static bool isMarkup(char c) { return c == '&' || c == '\'' || c == '"' || c == '<' || c == '>'; }

    // The first of & ' " < > at or after `p`, or `end`.
    static const char* findMarkup(const char* p, const char* end)
    {
#if defined(__SSE2__)
        const __m128i amp = _mm_set1_epi8('&');
        const __m128i apos = _mm_set1_epi8('\'');
        const __m128i quot = _mm_set1_epi8('"');
        const __m128i lt = _mm_set1_epi8('<');
        const __m128i gt = _mm_set1_epi8('>');
        while (end - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hits = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, amp), _mm_cmpeq_epi8(chunk, apos)),
                             _mm_or_si128(_mm_cmpeq_epi8(chunk, quot), _mm_cmpeq_epi8(chunk, lt))),
                _mm_cmpeq_epi8(chunk, gt));
            if (const int mask = _mm_movemask_epi8(hits))
                return p + __builtin_ctz(static_cast<unsigned>(mask));
            p += 16;
        }
#endif
        while (p != end && !isMarkup(*p))
            ++p;
        return p;
    }

    static void putTwo(char* p, unsigned v)
    {
        static constexpr char pairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536"
            "37383940414243444546474849505152535455565758596061626364656667686970717273"
            "7475767778798081828384858687888990919293949596979899";
        std::memcpy(p, pairs + 2 * (v % 100), 2);
    }

    static unsigned clamp(int v)
    {
        return v < 0 ? 0u : static_cast<unsigned>(v);
    }

    static void putDate(char* p, const DateTime& dt)
    {
        const unsigned year = clamp(dt.year) % 10000;
        putTwo(p, year / 100);
        putTwo(p + 2, year % 100);
        p[4] = '-';
        putTwo(p + 5, clamp(dt.month));
        p[7] = '-';
        putTwo(p + 8, clamp(dt.day));
    }

    static char* putTime(char* p, const DateTime& dt)
    {
        putTwo(p, clamp(dt.hour));
        p[2] = ':';
        putTwo(p + 3, clamp(dt.minute));
        p[5] = ':';
        putTwo(p + 6, clamp(dt.second));
        p += 8;
        int digits = dt.fractionDigits;
        if (digits == 0 && dt.nanosecond != 0)
            digits = 9;
        if (digits == 0)
            return p;
        if (digits > 9)
            digits = 9;
        char fraction[9];
        std::uint32_t v = dt.nanosecond;
        for (int i = 8; i >= 0; --i) {
            fraction[i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        *p++ = '.';
        std::memcpy(p, fraction, static_cast<std::size_t>(digits));
        return p + digits;
    }

    const ByteSink& m_sink;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
    std::size_t m_flushed = 0;
};

} // namespace store

#pragma once

// The writer's output: bytes gathered in one buffer of a fixed size and handed on a chunk at a
// time, so that a table of any size is written through the same small buffer and never stands
// whole in memory. Values are formatted straight into the buffer: whole numbers and dates in
// fixed width, text escaped sixteen bytes at a time. The writer's row loop takes room for a
// whole field at once (reserve()) and writes into it through a plain pointer; the buffer keeps
// kSlack bytes past its chunk so that short pieces can be copied in whole words. It also keeps
// where the current line began, which the writer's rule for breaking long start tags reads.
// Once the first chunk is full, the chunks go to the sink on a thread of their own
// (SinkThread.h) while the writer fills the next, in two larger buffers that take turns. Not part of the
// store's public interface.

#include "store/AtomicFile.h"
#include "store/SinkThread.h"
#include "store/Value.h"
#include "store/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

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
    // The first buffer's size, and the most that reserve() may ask for.
    static constexpr std::size_t kChunk = 256 * 1024;
    // The size of the two buffers that take turns once a thread hands chunks on: each hand-over
    // wakes a thread, and fewer, larger chunks cost less of that.
    static constexpr std::size_t kThreadChunk = 1024 * 1024;
    // The most that room() may ask for at once.
    static constexpr std::size_t kLongestPiece = 64;
    // Bytes past the chunk that a copy in whole words may overwrite beyond the room it asked for.
    static constexpr std::size_t kSlack = 64;
    // The longest text that escaped() formats in one piece of room (six bytes for each of its
    // bytes at worst); longer ones go a run at a time.
    static constexpr std::size_t kLongestEscapedInOne = (kChunk - 64) / 6;

    explicit ChunkedOutput(const ByteSink& sink)
        : m_sink(sink), m_buffers{std::make_unique_for_overwrite<char[]>(kChunk + kSlack), nullptr, nullptr},
          m_begin(m_buffers[0].get()), m_cursor(m_begin), m_end(m_begin + kChunk)
    {
        startLine(0);
    }

    // Hands what the buffer holds to the sink, and waits until the sink has taken every chunk
    // (rethrowing what it threw).
    void flush()
    {
        nextChunk();
        if (m_thread)
            m_thread->finish();
    }

    // Bytes written so far, flushed or not.
    std::size_t position() const { return m_flushed + static_cast<std::size_t>(m_cursor - m_begin); }

    // The current line starts at the cursor (or at `at`), with `counted` bytes before it that
    // count towards its length (the line end before it).
    void startLine(std::size_t counted) { startLineAt(m_cursor, counted); }
    void startLineAt(const char* at, std::size_t counted) { m_lineOrigin = address(at) - counted; }
    // The length of the current line up to the cursor (or up to `at`, a position in the room
    // that reserve() gave). Addresses are counted in unsigned arithmetic, so that a line that
    // began in a chunk already handed on still measures right.
    std::size_t lineLength() const { return lineLength(m_cursor); }
    std::size_t lineLength(const char* at) const { return address(at) - m_lineOrigin; }

    // Writing through a pointer: `at` is where the caller has written up to (the last position
    // reserve() or cursor() gave, moved on). Returns where to go on writing, with at least `size`
    // (at most kChunk) free bytes there and kSlack more behind them.
    char* cursor() const { return m_cursor; }
    char* reserve(char* at, std::size_t size)
    {
        m_cursor = at;
        if (static_cast<std::size_t>(m_end - at) < size) [[unlikely]]
            nextChunk();
        return m_cursor;
    }
    // What was written up to `end` counts.
    void commit(char* end) { m_cursor = end; }

    // At least `size` (at most kLongestPiece) free bytes in a row at the returned position; what
    // was put there counts once commit() is given the end of it.
    char* room(std::size_t size) { return reserve(m_cursor, size); }

    void append(std::string_view bytes)
    {
        if (bytes.size() <= static_cast<std::size_t>(m_end - m_cursor)) {
            m_cursor = copy(m_cursor, bytes.data(), bytes.size());
            return;
        }
        appendLong(bytes);
    }

    void push(char c)
    {
        if (m_cursor == m_end)
            nextChunk();
        *m_cursor++ = c;
    }

    void tabs(int count)
    {
        char* p = room(kLongestPiece);
        for (int i = 0; i < count && i < int(kLongestPiece); ++i)
            *p++ = '\t';
        commit(p);
    }

    // Text with the five markup characters as numeric character references ("&#x27;"), every
    // other byte as it is.
    void escaped(std::string_view text)
    {
        if (text.size() <= kLongestEscapedInOne) {
            char* p = reserve(m_cursor, 6 * text.size() + 16);
            m_cursor = putEscaped(p, text);
            return;
        }
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p != end) {
            const char* stop = findMarkup(p, end);
            append(std::string_view(p, static_cast<std::size_t>(stop - p)));
            if (stop == end)
                return;
            commit(putReference(room(6), *stop));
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
            char reference[6];
            out.append(reference, putReference(reference, c));
        }
    }

    void integer(std::int64_t v) { commit(putInteger(room(24), v)); }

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
        commit(putDate(room(10), dt));
    }

    // "hh:mm:ss" and the fraction digits the value carries (all nine when it has a fraction
    // but no count of digits).
    void time(const DateTime& dt)
    {
        if (!fitsFixedWidth(dt))
            return appendSlowly(dt,
                                [](std::string& out, const DateTime& v) { valuetext::appendTime(out, v); });
        commit(putTime(room(18), dt));
    }

    // Date, `separator`, time.
    void dateTime(const DateTime& dt, char separator)
    {
        if (!fitsFixedWidth(dt))
            return appendSlowly(dt, [separator](std::string& out, const DateTime& v) {
                valuetext::appendDateTime(out, v, separator);
            });
        commit(putDateTime(room(29), dt, separator));
    }

    // Formatting at a pointer into room that reserve() gave; each returns the end of what it
    // wrote. putEscaped needs six bytes of room for each byte of the text and sixteen more.
    static char* putEscaped(char* p, std::string_view text)
    {
#if defined(__SSE2__)
        // Most texts (names, numbers, short codes) are shorter than sixteen bytes and have no
        // markup: those are done inline.
        if (text.size() >= 4 && text.size() < 16) {
            if (char* end = putPlainWords(p, text.data(), text.size()))
                return end;
        }
#endif
        return putEscapedRuns(p, text);
    }

private:
    [[gnu::noinline]] static char* putEscapedRuns(char* p, std::string_view text)
    {
        const char* s = text.data();
        const char* const end = s + text.size();
#if defined(__SSE2__)
        // Sixteen bytes are copied at once; where one of them is markup, the plain ones before it
        // count and the reference follows.
        while (end - s >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), chunk);
            const unsigned mask = markupMask(chunk);
            if (mask == 0) {
                p += 16;
                s += 16;
                continue;
            }
            const unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
            p = putReference(p + plain, s[plain]);
            s += plain + 1;
        }
        if (end - s >= 4) {
            if (char* done = putPlainWords(p, s, static_cast<std::size_t>(end - s)))
                return done;
        }
#endif
        for (; s != end; ++s) {
            if (kMarkup.is[static_cast<unsigned char>(*s)])
                p = putReference(p, *s);
            else
                *p++ = *s;
        }
        return p;
    }

#if defined(__SSE2__)
    // `size` bytes (4 to 15) at `s` in two overlapping words, which read nothing outside them,
    // when none of them is markup; null (and nothing written that counts) otherwise.
    static char* putPlainWords(char* p, const char* s, std::size_t size)
    {
        if (size >= 8) {
            std::uint64_t first, last;
            std::memcpy(&first, s, 8);
            std::memcpy(&last, s + size - 8, 8);
            if (markupMask(_mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first))) != 0)
                return nullptr;
            std::memcpy(p, &first, 8);
            std::memcpy(p + size - 8, &last, 8);
            return p + size;
        }
        std::uint32_t first, last;
        std::memcpy(&first, s, 4);
        std::memcpy(&last, s + size - 4, 4);
        if (markupMask(_mm_set_epi32(0, 0, static_cast<int>(last), static_cast<int>(first))) != 0)
            return nullptr;
        std::memcpy(p, &first, 4);
        std::memcpy(p + size - 4, &last, 4);
        return p + size;
    }
#endif

public:
    // At most 20 bytes.
    static char* putInteger(char* p, std::int64_t v)
    {
        return std::to_chars(p, p + 24, v).ptr;
    }

    // Doubles of a few binary places (scores in half points, whole numbers) written without the
    // general conversion: their 17-digit form is their exact decimal form, which this gives, in at
    // most 24 bytes. Null for any other double.
    static char* putShortDouble(char* p, double d)
    {
        const double magnitude = std::fabs(d);
        if (!(magnitude < 1e12) || magnitude < 0.25)
            return nullptr;
        const double quarters = magnitude * 4;
        if (quarters != std::floor(quarters))
            return nullptr;
        const auto q = static_cast<std::uint64_t>(quarters);
        if (d < 0)
            *p++ = '-';
        p = std::to_chars(p, p + 16, q / 4).ptr;
        static const char* const fractions[] = {"", ".25", ".5", ".75"};
        const char* fraction = fractions[q % 4];
        while (*fraction)
            *p++ = *fraction++;
        return p;
    }

    // Every part within its width: a value that the calendar check would refuse (built by hand)
    // is written as the general routine writes it.
    static bool fitsFixedWidth(const DateTime& dt)
    {
        return dt.year >= 0 && dt.year <= 9999 && dt.month >= 0 && dt.month <= 99 && dt.day >= 0 &&
               dt.day <= 99 && dt.hour >= 0 && dt.hour <= 99 && dt.minute >= 0 && dt.minute <= 99 &&
               dt.second >= 0 && dt.second <= 99;
    }

    // The value must fit the fixed width. 10 bytes.
    static char* putDate(char* p, const DateTime& dt)
    {
        const auto year = static_cast<unsigned>(dt.year);
        putTwo(p, year / 100);
        putTwo(p + 2, year % 100);
        p[4] = '-';
        putTwo(p + 5, static_cast<unsigned>(dt.month));
        p[7] = '-';
        putTwo(p + 8, static_cast<unsigned>(dt.day));
        return p + 10;
    }

    // The same; at most 18 bytes.
    static char* putTime(char* p, const DateTime& dt)
    {
        putTwo(p, static_cast<unsigned>(dt.hour));
        p[2] = ':';
        putTwo(p + 3, static_cast<unsigned>(dt.minute));
        p[5] = ':';
        putTwo(p + 6, static_cast<unsigned>(dt.second));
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

    // The same; at most 29 bytes.
    static char* putDateTime(char* p, const DateTime& dt, char separator)
    {
        putDate(p, dt);
        p[10] = separator;
        return putTime(p + 11, dt);
    }

private:
    static std::uintptr_t address(const char* p)
    {
        return reinterpret_cast<std::uintptr_t>(p);
    }

    // Hands the bytes in the buffer on and goes on in an empty one: while the thread hands this
    // one to the sink, the larger buffer that is not in its hands; without a thread, this one again
    // once the sink took it here.
    [[gnu::noinline]] void nextChunk()
    {
        const auto used = static_cast<std::size_t>(m_cursor - m_begin);
        if (used == 0)
            return;
        const std::string_view chunk(m_begin, used);
        if (!m_thread && !m_alone) {
            try {
                m_buffers[1] = std::make_unique_for_overwrite<char[]>(kThreadChunk + kSlack);
                m_buffers[2] = std::make_unique_for_overwrite<char[]>(kThreadChunk + kSlack);
                m_thread = std::make_unique<SinkThread>(m_sink);
            } catch (const std::system_error&) {
                m_alone = true; // no thread to be had: the chunks go from here
            }
        }
        char* next = m_begin;
        std::size_t capacity = static_cast<std::size_t>(m_end - m_begin);
        if (m_thread) {
            m_thread->put(chunk);
            m_current = m_current == 1 ? 2 : 1;
            next = m_buffers[m_current].get();
            capacity = kThreadChunk;
        } else {
            m_sink(chunk);
        }
        m_flushed += used;
        m_lineOrigin += address(next) - address(m_cursor); // the line's start moves with the bytes after it
        m_begin = next;
        m_cursor = next;
        m_end = next + capacity;
    }

    // Copies of a few bytes without a call: two overlapping words cover every length up to 16.
    static char* copy(char* to, const char* from, std::size_t size)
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
        return to + size;
    }

    [[gnu::noinline]] void appendLong(std::string_view bytes)
    {
        while (!bytes.empty()) {
            if (m_cursor == m_end)
                nextChunk();
            const std::size_t part = std::min(bytes.size(), static_cast<std::size_t>(m_end - m_cursor));
            std::memcpy(m_cursor, bytes.data(), part);
            m_cursor += part;
            bytes.remove_prefix(part);
        }
    }

    template <class Format> void appendSlowly(const DateTime& dt, Format format)
    {
        std::string text;
        format(text, dt);
        append(text);
    }

    static bool isMarkup(char c)
    {
        return c == '&' || c == '\'' || c == '"' || c == '<' || c == '>';
    }

    // "&#x27;" for a markup byte: six bytes.
    static char* putReference(char* p, char c)
    {
        static const char hex[] = "0123456789abcdef";
        const auto b = static_cast<unsigned char>(c);
        p[0] = '&';
        p[1] = '#';
        p[2] = 'x';
        p[3] = hex[b >> 4];
        p[4] = hex[b & 15];
        p[5] = ';';
        return p + 6;
    }

#if defined(__SSE2__)
    // A bit for each of the sixteen bytes that is markup. Three compares find all five: & and '
    // (0x26, 0x27) are the bytes that give 0x27 with the low bit set, < and > (0x3C, 0x3E) those
    // that give 0x3E with the second bit set, and ".
    static unsigned markupMask(__m128i bytes)
    {
        const __m128i ampOrApos = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(0x27));
        const __m128i ltOrGt = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(2)), _mm_set1_epi8(0x3E));
        const __m128i quot = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ampOrApos, ltOrGt), quot)));
    }
#endif

    // The first of & ' " < > at or after `p`, or `end`.
    static const char* findMarkup(const char* p, const char* end)
    {
#if defined(__SSE2__)
        while (end - p >= 16) {
            if (const unsigned mask = markupMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
                return p + __builtin_ctz(mask);
            p += 16;
        }
#endif
        while (p != end && !isMarkup(*p))
            ++p;
        return p;
    }

    // Two digits of a number below 100 (the fixed-width check has seen to that).
    static void putTwo(char* p, unsigned v)
    {
        static constexpr char pairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536"
            "37383940414243444546474849505152535455565758596061626364656667686970717273"
            "7475767778798081828384858687888990919293949596979899";
        std::memcpy(p, pairs + 2 * v, 2);
    }

    const ByteSink& m_sink;
    std::unique_ptr<char[]> m_buffers[3]; // the first chunk's, then the two that take turns
    int m_current = 0;                    // the buffer being filled
    char* m_begin;
    char* m_cursor;
    char* m_end; // the chunk's end; kSlack more bytes follow it
    std::size_t m_flushed = 0;
    std::uintptr_t m_lineOrigin = 0;      // the address the current line's length is counted from
    bool m_alone = false;                 // no thread could be made
    std::unique_ptr<SinkThread> m_thread; // after the buffers: it stops before they go
};

} // namespace store

#include "store/ControlCharacters.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace store::controls {

namespace {

// The first byte of the two-byte form; the second is 0x80 + the control. 0xC1 would lead an
// overlong form, so checked UTF-8 never holds it, and the parser writes no character
// reference with it (its two-byte characters start at 0xC2).
constexpr char kLead = '\xC1';

constexpr std::size_t npos = std::string_view::npos;

std::size_t firstIn(std::string_view text, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        if (isControl(text[i]))
            return i;
    }
    return npos;
}

// Past the end of `terminator` when it comes at or after `from`, else the end of the text.
std::size_t pastTerminator(std::string_view text, std::size_t from, std::string_view terminator)
{
    const std::size_t at = text.find(terminator, from);
    return at == npos ? text.size() : at + terminator.size();
}

// Past the '>' that closes a declaration such as <!DOCTYPE ...>, whose internal subset in
// brackets and whose quoted literals may hold '>' of their own.
std::size_t pastDeclaration(std::string_view text, std::size_t from)
{
    int depth = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = text.find(c, i + 1);
            if (close == npos)
                return text.size();
            i = close;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && depth > 0) {
            --depth;
        } else if (c == '>' && depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

} // namespace

std::size_t first(std::string_view text)
{
    const char* const begin = text.data();
    const char* p = begin;
    const char* const end = begin + text.size();
#if defined(__SSE2__)
    const __m128i highest = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chunk, highest), chunk); // bytes <= 0x1F
        const __m128i white = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, tab), _mm_cmpeq_epi8(chunk, lf)), _mm_cmpeq_epi8(chunk, cr));
        const int mask = _mm_movemask_epi8(_mm_andnot_si128(white, low));
        if (mask != 0)
            return static_cast<std::size_t>(p - begin) +
                   static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        p += 16;
    }
#endif
    for (; p != end; ++p) {
        if (isControl(*p))
            return static_cast<std::size_t>(p - begin);
    }
    return npos;
}

std::size_t firstOutsideValues(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('<', pos);
        if (const std::size_t c = firstIn(text, pos, open == npos ? text.size() : open); c != npos)
            return c;
        if (open == npos)
            return npos;
        const std::string_view rest = text.substr(open);
        std::size_t end = 0;
        if (rest.starts_with("<!--")) {
            end = pastTerminator(text, open + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            end = pastTerminator(text, open + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            end = pastTerminator(text, open + 2, "?>");
        } else if (rest.starts_with("<!")) {
            end = pastDeclaration(text, open + 2);
        } else {
            // A start or end tag: its quoted values may hold controls, nothing else in it may.
            std::size_t i = open + 1;
            for (; i < text.size() && text[i] != '>'; ++i) {
                const char c = text[i];
                if (c == '\'' || c == '"') {
                    const std::size_t close = text.find(c, i + 1);
                    if (close == npos)
                        return npos; // a value that never ends: the parser reports the file
                    i = close;
                } else if (isControl(c)) {
                    return i;
                }
            }
            pos = i + 1;
            continue;
        }
        if (const std::size_t c = firstIn(text, open, end); c != npos)
            return c;
        pos = end;
    }
    return npos;
}

std::size_t protect(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size() + 64);
    std::size_t count = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = first(text.substr(pos));
        if (at == npos) {
            out.append(text.substr(pos));
            return count;
        }
        out.append(text.substr(pos, at));
        out.push_back(kLead);
        out.push_back(static_cast<char>(0x80 + static_cast<unsigned char>(text[pos + at])));
        ++count;
        pos += at + 1;
    }
}

std::size_t countProtected(std::string_view value)
{
    return static_cast<std::size_t>(std::count(value.begin(), value.end(), kLead));
}

std::string_view restore(std::string_view value, std::string& scratch)
{
    std::size_t at = value.find(kLead);
    if (at == npos)
        return value;
    scratch.clear();
    std::size_t pos = 0;
    for (; at != npos && at + 1 < value.size(); at = value.find(kLead, pos)) {
        scratch.append(value.substr(pos, at - pos));
        scratch.push_back(static_cast<char>(static_cast<unsigned char>(value[at + 1]) - 0x80));
        pos = at + 2;
    }
    scratch.append(value.substr(pos));
    return scratch;
}

std::string restored(std::string_view value)
{
    std::string scratch;
    return std::string(restore(value, scratch));
}

std::size_t originalOffset(std::string_view protectedText, std::size_t offset)
{
    return offset - countProtected(protectedText.substr(0, std::min(offset, protectedText.size())));
}

} // namespace store::controls

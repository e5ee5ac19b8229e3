#include "search/PinyinIndex.h"

#include "search/PinyinReader.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace search {

namespace {

constexpr unsigned char NotALetter = 0xFF;
constexpr std::uint32_t Skipped = 0xFFFFFFFFu;
constexpr std::uint32_t MaxSpellingLength = 8; // one packed word

bool isAsciiLetter(char32_t c)
{
    return c >= U'a' && c <= U'z';
}

// White space and the dots between the parts of a name (买买提·艾力), left out of both sides.
bool isSeparator(char32_t c)
{
    switch (c) {
    case U'\u00B7': // middle dot
    case U'\u2022': // bullet
    case U'\u2027': // hyphenation point
    case U'\u2219': // bullet operator
    case U'\u22C5': // dot operator
    case U'\u30FB': // katakana middle dot
    case U'\uFF0E': // full-width full stop
    case U'\uFF65': // half-width katakana middle dot
        return true;
    default:
        return c == U' ' || (c > 0x7F && u_isUWhiteSpace(static_cast<UChar32>(c)));
    }
}

// A character as both sides are compared: lower case, a full-width ASCII form as ASCII.
char32_t folded(char32_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        c -= 0xFEE0;
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// The plain letter of a folded Latin letter with marks (é gives e), or 0.
char plainLetter(char32_t c)
{
    if (isAsciiLetter(c))
        return static_cast<char>(c);
    if (c < 0xC0)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString parts;
    if (U_FAILURE(status) || !decomposition->getDecomposition(static_cast<UChar32>(c), parts) ||
        parts.isEmpty())
        return 0;
    const char16_t base = parts.charAt(0);
    if (base < u'a' || base > u'z')
        return 0;
    for (int32_t i = 1; i < parts.length(); ++i)
        if (u_getCombiningClass(parts.charAt(i)) == 0)
            return 0; // more than marks
    return static_cast<char>(base);
}

// The bit a character sets in a name's key word: one per letter and per digit, the other
// characters hashed into the remaining 28 (a shared bit only lets a name through to the match).
std::uint64_t keyBit(char32_t c)
{
    if (isAsciiLetter(c))
        return std::uint64_t(1) << (c - U'a');
    if (c >= U'0' && c <= U'9')
        return std::uint64_t(1) << (26 + (c - U'0'));
    return std::uint64_t(1) << (36 + ((static_cast<std::uint32_t>(c) * 2654435761u) >> 16) % 28);
}

template <typename Visit> void forEachCharacter(std::string_view utf8, Visit visit)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        visit(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
}

std::uint64_t loadWord(const unsigned char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

} // namespace

PinyinQuery::PinyinQuery(std::string_view utf8)
{
    forEachCharacter(utf8, [this](char32_t c) {
        if (isSeparator(c))
            return;
        c = folded(c);
        if (const char letter = plainLetter(c))
            c = static_cast<char32_t>(letter); // typed with a tone mark or ü: the plain letter
        m_characters.push_back(c);
        m_bits.push_back(keyBit(c));
        m_letters.push_back(isAsciiLetter(c) ? static_cast<unsigned char>(c) : NotALetter);
        m_needs |= keyBit(c);
    });
    m_letters.resize(m_letters.size() + 8, 0);
}

// The search from one start in one name, depth first: each character of the name takes itself
// or the start of a reading, the longest first. A (query position, name position) pair that
// failed once is remembered, so that a name whose characters share readings costs no more than
// the pairs it has.
class PinyinIndex::Matcher {
public:
    Matcher(const PinyinIndex& index, const PinyinQuery& query)
        : m_index(index), m_query(query), m_length(query.m_characters.size()),
          m_failed((m_length + 1) * ((index.m_longest + 63) / 64))
    {
    }

    // For a name whose key word has every bit the query needs.
    bool matches(std::size_t name)
    {
        if (m_length == 0)
            return true;
        m_glyphs = m_index.m_glyphsOfNames.data() + m_index.m_starts[name];
        m_count = m_index.m_starts[name + 1] - m_index.m_starts[name];
        if (m_length > std::size_t(m_count) * MaxSpellingLength)
            return false;
        m_words = (m_count + 63) / 64;
        std::fill_n(m_failed.begin(), (m_length + 1) * m_words, 0);
        const std::uint64_t first = m_query.m_bits[0];
        for (std::uint32_t start = 0; start < m_count; ++start)
            if ((m_index.m_glyphs[m_glyphs[start]].startBits & first) && from(0, start))
                return true;
        return false;
    }

private:
    bool from(std::size_t q, std::uint32_t i)
    {
        if (q == m_length)
            return true;
        if (i == m_count)
            return false;
        std::uint64_t& failedWord = m_failed[q * m_words + i / 64];
        const std::uint64_t bit = std::uint64_t(1) << (i % 64);
        if (failedWord & bit)
            return false;
        const Glyph& glyph = m_index.m_glyphs[m_glyphs[i]];
        if (glyph.startBits & m_query.m_bits[q]) {
            if (m_query.m_characters[q] == glyph.literal && from(q + 1, i + 1))
                return true;
            if (m_query.m_letters[q] != NotALetter) {
                const std::uint64_t typed = loadWord(m_query.m_letters.data() + q);
                const std::size_t left = m_length - q;
                for (std::uint32_t s = 0; s < glyph.spellingCount; ++s) {
                    const Spelling& spelling = m_index.m_spellings[glyph.firstSpelling + s];
                    const std::uint64_t difference = typed ^ spelling.letters;
                    std::size_t common = difference ? std::size_t(std::countr_zero(difference)) / 8 : 8;
                    common = std::min({common, std::size_t(spelling.length), left});
                    for (std::size_t taken = common; taken > 0; --taken)
                        if (from(q + taken, i + 1))
                            return true;
                }
            }
        }
        failedWord |= bit; // m_failed keeps its size while one name is matched
        return false;
    }

    const PinyinIndex& m_index;
    const PinyinQuery& m_query;
    const std::size_t m_length;
    std::vector<std::uint64_t> m_failed; // from(q, i) failed: bit i % 64 of word q * m_words + i / 64
    const std::uint32_t* m_glyphs = nullptr;
    std::uint32_t m_count = 0;
    std::size_t m_words = 0;
};

PinyinIndex::PinyinIndex() : m_reader(&processPinyinReader()) {}

PinyinIndex::PinyinIndex(PinyinReader& reader) : m_reader(&reader) {}

void PinyinIndex::reserve(std::size_t names)
{
    m_bits.reserve(names);
    m_starts.reserve(names + 1);
    m_glyphsOfNames.reserve(names * 3);
}

void PinyinIndex::add(std::string_view utf8)
{
    std::uint64_t bits = 0;
    forEachCharacter(utf8, [this, &bits](char32_t c) {
        const std::uint32_t glyph = glyphOf(c);
        if (glyph == Skipped)
            return;
        m_glyphsOfNames.push_back(glyph);
        bits |= m_glyphs[glyph].bits;
    });
    m_longest = std::max<std::size_t>(m_longest, m_glyphsOfNames.size() - m_starts.back());
    m_starts.push_back(static_cast<std::uint32_t>(m_glyphsOfNames.size()));
    m_bits.push_back(bits);
}

std::uint32_t PinyinIndex::glyphOf(char32_t character)
{
    if (character < 0x10000) {
        if (m_bmpGlyphs.empty())
            m_bmpGlyphs.assign(0x10000, 0);
        std::uint32_t& known = m_bmpGlyphs[character];
        if (known == 0)
            known = isSeparator(character) ? Skipped : newGlyph(character) + 1;
        return known == Skipped ? Skipped : known - 1;
    }
    if (const auto found = m_otherGlyphs.find(character); found != m_otherGlyphs.end())
        return found->second;
    const std::uint32_t glyph = isSeparator(character) ? Skipped : newGlyph(character);
    m_otherGlyphs.emplace(character, glyph);
    return glyph;
}

std::uint32_t PinyinIndex::newGlyph(char32_t character)
{
    Glyph glyph{};
    glyph.literal = folded(character);
    glyph.bits = glyph.startBits = keyBit(glyph.literal);
    glyph.firstSpelling = static_cast<std::uint32_t>(m_spellings.size());
    const auto addSpelling = [this, &glyph](std::string_view letters) {
        if (letters.empty() || letters.size() > MaxSpellingLength)
            return;
        Spelling spelling{0, static_cast<std::uint32_t>(letters.size())};
        for (std::size_t k = 0; k < letters.size(); ++k) {
            spelling.letters |= std::uint64_t(static_cast<unsigned char>(letters[k])) << (8 * k);
            glyph.bits |= keyBit(static_cast<char32_t>(letters[k]));
        }
        glyph.startBits |= keyBit(static_cast<char32_t>(letters[0]));
        m_spellings.push_back(spelling);
        ++glyph.spellingCount;
    };
    const std::vector<std::string>& readings = m_reader->readings(character);
    for (const std::string& reading : readings)
        addSpelling(reading);
    if (readings.empty() && !isAsciiLetter(glyph.literal))
        if (const char letter = plainLetter(glyph.literal))
            addSpelling(std::string_view(&letter, 1));
    m_glyphs.push_back(glyph);
    return static_cast<std::uint32_t>(m_glyphs.size() - 1);
}

bool PinyinIndex::matches(std::size_t name, const PinyinQuery& query) const
{
    return (query.m_needs & ~m_bits[name]) == 0 && Matcher(*this, query).matches(name);
}

void PinyinIndex::match(const PinyinQuery& query, std::vector<std::uint8_t>& keeps) const
{
    keeps.resize(size());
    Matcher matcher(*this, query);
    const std::uint64_t needs = query.m_needs;
    const std::uint64_t* bits = m_bits.data();
    std::uint8_t* keep = keeps.data();
    for (std::size_t name = 0, count = keeps.size(); name < count; ++name)
        keep[name] = (needs & ~bits[name]) == 0 && matcher.matches(name);
}

} // namespace search

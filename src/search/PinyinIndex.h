#pragma once

// The pinyin keys of a list of names, and the as-you-type match of a search text against them.
//
// A name matches when the search text, read from any character of the name onwards, is taken
// up character by character: each character of the name takes either itself (张, a letter, a
// digit) or the start of one of its readings (PinyinReadings.h), as short as its first letter
// or as long as the whole reading. So 张三 is found by 张, 三, zs, zhangsan, zhangs, zsan, zhan
// and s; 张三丰 by sf; 王小明 by xiaom. Letters match whatever their case, full-width forms
// match their ASCII ones, and a Latin letter with marks matches the plain letter (José, jose).
// White space and the middle dots between the parts of a name are left out of both sides, so
// "zhang san" is zhangsan.
//
// Keys: each distinct character of the names is read once (its readings packed eight letters
// to a word); a name is the list of its characters' numbers and one word of bits saying which
// letters and characters it can match at all, so most names are refused with one test.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace search {

// A search text prepared once for a scan of every name.
class PinyinQuery {
public:
    explicit PinyinQuery(std::string_view utf8);

    // Nothing left once white space and separators are gone: every name matches.
    bool isEmpty() const { return m_characters.empty(); }

private:
    friend class PinyinIndex;

    std::vector<char32_t> m_characters;   // folded as the names' characters are
    std::vector<std::uint64_t> m_bits;    // the key bit of each character
    std::vector<unsigned char> m_letters; // each character as an ASCII letter or NotALetter, then 8 zeros
    std::uint64_t m_needs = 0;            // every bit a matching name must have
};

class PinyinReader;

class PinyinIndex {
public:
    // Reads the characters' pinyin with the process's reader (pinyinReadings), or with this one,
    // which must outlive the index's additions.
    PinyinIndex();
    explicit PinyinIndex(PinyinReader& reader);

    void reserve(std::size_t names);
    // Appends a name (UTF-8; a malformed sequence reads as U+FFFD).
    void add(std::string_view utf8);
    std::size_t size() const { return m_bits.size(); }

    bool matches(std::size_t name, const PinyinQuery& query) const;
    // keeps[i] is 1 when name i matches and 0 when it does not, for every name.
    void match(const PinyinQuery& query, std::vector<std::uint8_t>& keeps) const;

    // Distinct characters read so far.
    std::size_t characterCount() const { return m_glyphs.size(); }

private:
    struct Spelling {
        std::uint64_t letters; // up to eight ASCII letters, the first in the lowest byte
        std::uint32_t length;
    };
    // One distinct character of the names.
    struct Glyph {
        char32_t literal; // the character folded
        std::uint32_t firstSpelling;
        std::uint32_t spellingCount;
        std::uint64_t bits;      // every key bit it can match
        std::uint64_t startBits; // the key bits of what can stand first: itself, a reading's first letter
    };
    class Matcher;

    std::uint32_t glyphOf(char32_t character);
    std::uint32_t newGlyph(char32_t character);

    PinyinReader* m_reader;
    std::vector<Glyph> m_glyphs;
    std::vector<Spelling> m_spellings;
    // By character: 0 not seen yet, Skipped a separator, otherwise the glyph's index plus one.
    std::vector<std::uint32_t> m_bmpGlyphs;
    std::unordered_map<char32_t, std::uint32_t> m_otherGlyphs;
    std::vector<std::uint32_t> m_glyphsOfNames; // every name's glyphs, one name after the other
    std::vector<std::uint32_t> m_starts{0};     // name i is m_glyphsOfNames[m_starts[i], m_starts[i + 1])
    std::vector<std::uint64_t> m_bits;          // per name, its glyphs' bits together
    std::size_t m_longest = 0;                  // the most glyphs in one name
};

} // namespace search

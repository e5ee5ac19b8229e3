#include "search/PinyinReadings.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace search {

namespace {

std::unique_ptr<icu::Transliterator> makeTransliterator(const char* id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transliterator(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !transliterator)
        throw std::runtime_error(std::string("ICU cannot make its ") + id + " transliterator (" +
                                 u_errorName(status) + ")");
    return transliterator;
}

// ICU's pinyin of one character (with tone marks, "zhǎng") in plain letters: the tone marks
// dropped, ü as v. Empty when ICU did not read the character (it then hands it back as it was).
std::string plainLetters(const icu::UnicodeString& latin, const icu::Normalizer2& decomposition)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = decomposition.normalize(latin, status);
    if (U_FAILURE(status))
        return {};
    std::string plain;
    for (int32_t i = 0; i < decomposed.length(); ++i) {
        const char16_t c = decomposed.charAt(i);
        if (c >= u'a' && c <= u'z') {
            plain += static_cast<char>(c);
        } else if (c >= u'A' && c <= u'Z') {
            plain += static_cast<char>(c - u'A' + u'a');
        } else if (c == 0x0308) { // the diaeresis of ü
            if (plain.empty() || plain.back() != 'u')
                return {};
            plain.back() = 'v';
        } else if ((c >= 0x0300 && c <= 0x036F) || c == u' ' || c == u'\'') {
            continue; // a tone mark, or the gap in a character read as two syllables
        } else {
            return {};
        }
    }
    return plain;
}

class ReadingCache {
public:
    const std::vector<std::string>& readings(char32_t character)
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_readings.find(character); found != m_readings.end())
            return found->second;
        return m_readings.emplace(character, read(character)).first->second;
    }

private:
    std::vector<std::string> read(char32_t character)
    {
        std::vector<std::string> readings;
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(static_cast<UChar32>(character), &status) != USCRIPT_HAN || U_FAILURE(status))
            return readings;
        if (!m_common) {
            m_common = makeTransliterator("Han-Latin");
            m_names = makeTransliterator("Han-Latin/Names");
            m_decomposition = icu::Normalizer2::getNFDInstance(status);
            if (U_FAILURE(status))
                throw std::runtime_error(std::string("ICU has no NFD normalizer (") + u_errorName(status) +
                                         ")");
        }
        const auto add = [&readings](std::string reading) {
            if (reading.empty() || std::find(readings.begin(), readings.end(), reading) != readings.end())
                return;
            readings.push_back(reading);
            if (reading.find('v') != std::string::npos) { // ü typed as u too
                std::replace(reading.begin(), reading.end(), 'v', 'u');
                if (std::find(readings.begin(), readings.end(), reading) == readings.end())
                    readings.push_back(std::move(reading));
            }
        };
        // The character alone: Han-Latin/Names reads it as the first character of a name, a surname.
        for (const icu::Transliterator* transliterator : {m_common.get(), m_names.get()}) {
            icu::UnicodeString text(static_cast<UChar32>(character));
            transliterator->transliterate(text);
            add(plainLetters(text, *m_decomposition));
        }
        const std::string_view extra = extraReadings(character);
        for (std::size_t start = 0; start < extra.size();) {
            const std::size_t end = std::min(extra.find(' ', start), extra.size());
            add(std::string(extra.substr(start, end - start)));
            start = end + 1;
        }
        return readings;
    }

    std::mutex m_mutex;
    std::unordered_map<char32_t, std::vector<std::string>> m_readings;
    std::unique_ptr<icu::Transliterator> m_common;
    std::unique_ptr<icu::Transliterator> m_names;
    const icu::Normalizer2* m_decomposition = nullptr;
};

} // namespace

const std::vector<std::string>& pinyinReadings(char32_t character)
{
    static ReadingCache cache;
    return cache.readings(character);
}

} // namespace search

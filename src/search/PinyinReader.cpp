#include "search/PinyinReader.h"

#include "search/PinyinReadings.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace search {

namespace {

constexpr char32_t BlockFirst = 0x4E00;
constexpr char32_t BlockLast = 0x9FFF;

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

bool isHan(char32_t character)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(character), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

} // namespace

// ICU's transliterators are not to be used by two threads at once: the callers of readings()
// share one set under the reader's lock, the warm-up reads its block with a set of its own.
struct PinyinReader::Transliterators {
    std::unique_ptr<icu::Transliterator> common;
    std::unique_ptr<icu::Transliterator> names;
    const icu::Normalizer2* decomposition = nullptr;

    // The first set made in a process compiles ICU's rules; later ones reuse them.
    static std::unique_ptr<Transliterators> make()
    {
        auto made = std::make_unique<Transliterators>();
        made->common = makeTransliterator("Han-Latin");
        made->names = makeTransliterator("Han-Latin/Names");
        UErrorCode status = U_ZERO_ERROR;
        made->decomposition = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU has no NFD normalizer (") + u_errorName(status) + ")");
        return made;
    }

    // The readings of a Han character, ICU's common one first, then its surname reading, then
    // the table's.
    std::vector<std::string> read(char32_t character) const
    {
        std::vector<std::string> readings;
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
        for (const icu::Transliterator* transliterator : {common.get(), names.get()}) {
            icu::UnicodeString text(static_cast<UChar32>(character));
            transliterator->transliterate(text);
            add(plainLetters(text, *decomposition));
        }
        const std::string_view extra = extraReadings(character);
        for (std::size_t start = 0; start < extra.size();) {
            const std::size_t end = std::min(extra.find(' ', start), extra.size());
            add(std::string(extra.substr(start, end - start)));
            start = end + 1;
        }
        return readings;
    }
};

PinyinReader::PinyinReader() = default;

PinyinReader::~PinyinReader()
{
    m_stop.store(true, std::memory_order_relaxed);
    if (m_warmUpThread.joinable())
        m_warmUpThread.join();
}

const std::vector<std::string>& PinyinReader::readings(char32_t character)
{
    if (character >= BlockFirst && character <= BlockLast)
        if (const Block* block = m_block.load(std::memory_order_acquire))
            return (*block)[character - BlockFirst];
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_readings.find(character); found != m_readings.end())
        return found->second;
    std::vector<std::string> read;
    if (isHan(character)) {
        if (!m_shared)
            m_shared = Transliterators::make(); // a warm-up that is making them holds the lock meanwhile
        read = m_shared->read(character);
    }
    return m_readings.emplace(character, std::move(read)).first->second;
}

void PinyinReader::startWarmUp()
{
    const std::lock_guard lock(m_warmUpMutex);
    if (m_warmUpStarted)
        return;
    m_warmUpStarted = true;
    m_warmUpRunning = true; // the thread says it has ended under this lock, so after this call
    try {
        m_warmUpThread = std::thread(&PinyinReader::warmUp, this);
    } catch (const std::system_error&) {
        // No thread: the first search makes the transliterators and reads its characters itself.
        m_warmUpRunning = false;
    }
}

void PinyinReader::waitForWarmUp()
{
    std::unique_lock lock(m_warmUpMutex);
    m_warmUpEnded.wait(lock, [this] { return !m_warmUpRunning; });
}

std::chrono::steady_clock::duration PinyinReader::warmUpTime() const
{
    const std::lock_guard lock(m_warmUpMutex);
    return m_warmUpTime;
}

void PinyinReader::warmUp()
{
    const auto start = std::chrono::steady_clock::now();
    try {
        {
            // A search that starts meanwhile waits here for what is left of the compile.
            const std::lock_guard lock(m_mutex);
            if (!m_shared)
                m_shared = Transliterators::make();
        }
        const std::unique_ptr<Transliterators> own = Transliterators::make();
        auto block = std::make_unique<Block>();
        block->reserve(BlockLast - BlockFirst + 1);
        for (char32_t character = BlockFirst; character <= BlockLast; ++character) {
            if (m_stop.load(std::memory_order_relaxed))
                break;
            block->push_back(isHan(character) ? own->read(character) : std::vector<std::string>());
        }
        if (block->size() == BlockLast - BlockFirst + 1) {
            m_warmBlock = std::move(block);
            m_block.store(m_warmBlock.get(), std::memory_order_release);
        }
    } catch (...) {
        // ICU's data missing, or no memory: readings() meets the same when it is first asked,
        // and throws to its caller there.
    }
    const std::lock_guard lock(m_warmUpMutex);
    m_warmUpTime = std::chrono::steady_clock::now() - start;
    m_warmUpRunning = false;
    m_warmUpEnded.notify_all();
}

} // namespace search

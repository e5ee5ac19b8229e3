#pragma once

// Reads the pinyin of Han characters with ICU's Han-Latin transliterators (PinyinReadings.h says
// what a character's readings are) and keeps every character it has read. One serves the whole
// process (pinyinReadings); a test can make its own.
//
// ICU compiles its Han-Latin rules the first time a process asks for them, about a tenth of a
// second, and each character then costs some microseconds. The warm-up takes both off the
// user's path: started as the program starts, it makes the transliterators and reads every
// character of the CJK Unified Ideographs block (U+4E00 to U+9FFF, where nearly every name's
// characters are) on a thread of its own, while the login window is on screen. It reads the
// block with transliterators of its own, so a character asked for before the block is whole is
// read at once with the ones the callers share: a search waits only for what is left of the
// compile, never for the block.
//
// Thread safe: any number of threads may ask for readings, with or without a warm-up running.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace search {

class PinyinReader {
public:
    PinyinReader();
    // Stops a warm-up that still runs (after the character it is reading, or once ICU has made
    // its transliterators) and waits for its thread.
    ~PinyinReader();
    PinyinReader(const PinyinReader&) = delete;
    PinyinReader& operator=(const PinyinReader&) = delete;

    // The readings of one character, as pinyinReadings gives them. Throws std::runtime_error when
    // ICU's transliterators cannot be made (its data missing), whether or not a warm-up tried.
    const std::vector<std::string>& readings(char32_t character);

    // Starts the warm-up and returns at once; a second call does nothing. Whatever it meets
    // (ICU's data missing, no thread to be had) is left for readings() to meet and report.
    void startWarmUp();
    // Blocks until the warm-up has ended; at once when none was started.
    void waitForWarmUp();
    // Whether the warm-up has read the whole block (false while it runs, when it failed, and
    // when none was started), and how long it ran on its thread (zero until it ended).
    bool warmedUp() const { return m_block.load(std::memory_order_acquire) != nullptr; }
    std::chrono::steady_clock::duration warmUpTime() const;

private:
    struct Transliterators;
    using Block = std::vector<std::vector<std::string>>; // by character from the block's first one

    void warmUp();

    // The transliterators the callers of readings() share, and every character they read.
    std::mutex m_mutex;
    std::unique_ptr<Transliterators> m_shared;
    std::unordered_map<char32_t, std::vector<std::string>> m_readings;

    // The warm-up's block, published once it is whole; read without a lock from then on.
    std::unique_ptr<const Block> m_warmBlock;
    std::atomic<const Block*> m_block{nullptr};

    mutable std::mutex m_warmUpMutex;
    std::condition_variable m_warmUpEnded;
    bool m_warmUpStarted = false;
    bool m_warmUpRunning = false;
    std::chrono::steady_clock::duration m_warmUpTime{};
    std::atomic<bool> m_stop{false};
    std::thread m_warmUpThread;
};

// The reader behind pinyinReadings and startPinyinWarmUp, for a look at its warm-up.
PinyinReader& processPinyinReader();

} // namespace search

#include "store/TextWindow.h"

#include "store/Utf8Check.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// How many bytes the UTF-8 sequence led by `lead` has (1 for ASCII and for bytes that lead
// nothing, which the check then refuses).
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Where the bytes [0, size) stop being whole characters: before a lead byte in the last three
// whose sequence runs past the end (a read may end in the middle of a character).
std::size_t endOfWholeCharacters(const char* bytes, std::size_t size)
{
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(bytes[size - back]);
        if (c < 0x80)
            return size; // ASCII: every character before it is complete too
        if (c >= 0xC0)
            return sequenceLength(c) > back ? size - back : size;
    }
    return size; // continuation bytes only: complete, or refused by the check
}

constexpr std::size_t kDefaultFileWindow = 64 * 1024;

std::atomic<std::size_t> fileWindow{kDefaultFileWindow};

} // namespace

std::size_t fileWindowBytes()
{
    return fileWindow.load(std::memory_order_relaxed);
}

void setFileWindowBytesForTesting(std::size_t bytes)
{
    fileWindow.store(bytes == 0 ? kDefaultFileWindow : bytes, std::memory_order_relaxed);
}

TextWindow::TextWindow(std::string_view checkedText) : m_memory(checkedText), m_total(checkedText.size()) {}

TextWindow::TextWindow(int fd, std::size_t capacity, bool checkAsRead)
    : m_fd(fd), m_buffer(std::make_unique_for_overwrite<char[]>(capacity)), m_capacity(capacity),
      m_check(checkAsRead)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        m_total = static_cast<std::size_t>(info.st_size);
}

std::string_view TextWindow::text() const
{
    if (m_fd < 0)
        return m_memory;
    return std::string_view(m_buffer.get(), m_checked);
}

bool TextWindow::atEnd() const
{
    return m_fd < 0 || (m_endOfFile && m_checked == m_filled);
}

bool TextWindow::readOn(const char* from, std::size_t wanted)
{
    if (m_fd < 0)
        return false; // all of the text is there already
    // Drop what lies before `from`; the window keeps its bytes from the start of the buffer.
    const auto dropped = static_cast<std::size_t>(from - m_buffer.get());
    if (dropped > 0) {
        std::memmove(m_buffer.get(), from, m_filled - dropped);
        m_checked -= dropped;
        m_filled -= dropped;
        m_dropped += dropped;
    }
    // Room for what is wanted and for a character that a read cuts in two.
    if (wanted + 4 > m_capacity) {
        const std::size_t larger = std::max(wanted + 4, 2 * m_capacity);
        auto grown = std::make_unique_for_overwrite<char[]>(larger);
        std::memcpy(grown.get(), m_buffer.get(), m_filled);
        m_buffer = std::move(grown);
        m_capacity = larger;
    }
    while (m_checked < wanted && !m_endOfFile) {
        if (!readMore() || !checkNewBytes())
            return false;
    }
    return true;
}

// One read into the free end of the buffer.
bool TextWindow::readMore()
{
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.get() + m_filled, m_capacity - m_filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            m_endOfFile = true;
        m_filled += static_cast<std::size_t>(n);
        return true;
    }
}

// Checks the bytes read since the last check, up to the last whole character (all of them at
// the end of the file, where a cut character is a fault).
bool TextWindow::checkNewBytes()
{
    if (!m_check) {
        m_checked = m_filled;
        return true;
    }
    const std::size_t end =
        m_endOfFile ? m_filled
                    : m_checked + endOfWholeCharacters(m_buffer.get() + m_checked, m_filled - m_checked);
    if (!utf8::isValid(std::string_view(m_buffer.get() + m_checked, end - m_checked)))
        return false;
    m_checked = end;
    return true;
}

} // namespace store

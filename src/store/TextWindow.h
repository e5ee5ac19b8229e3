#pragma once

// The text of a table file as checked UTF-8, either all of it in memory or a window onto a
// file that is read on as the reader moves through it. Reading a large file a window at a
// time keeps the memory it passes through small: the rows need the memory of their values,
// but no copy of the whole file. A window onto a file may also leave the check to its reader,
// who then checks what it takes (the data scanner checks the values, and takes nothing else
// that is not ASCII or a declared name). Not part of the store's public interface.

#include <cstddef>
#include <memory>
#include <string_view>

namespace store {

class TextWindow {
public:
    // All of the text, already in memory and checked.
    explicit TextWindow(std::string_view checkedText);
    // The file open as `fd` (not closed here), read on demand into a window that starts at
    // `capacity` bytes and grows when one piece of the text needs more. `checkAsRead` false:
    // the bytes are not checked for UTF-8 here (checked() is false).
    TextWindow(int fd, std::size_t capacity, bool checkAsRead = true);

    // True when every byte of text() is checked UTF-8.
    bool checked() const { return m_check; }

    // The checked bytes of the window: from the first byte not yet dropped to the last byte
    // read and checked.
    std::string_view text() const;
    // True when nothing more can come: the whole text is in text().
    bool atEnd() const;
    // How many bytes the window holds before it has to grow.
    std::size_t capacity() const { return m_capacity > 4 ? m_capacity - 4 : 0; }
    // The size of the whole text as far as it is known (the file's size), 0 when it is not.
    std::size_t totalBytes() const { return m_total; }
    // The offset in the whole text of `at`, a position in text().
    std::size_t offsetOf(const char* at) const
    {
        return m_dropped + static_cast<std::size_t>(at - text().data());
    }

    // Reads on until text() holds at least `wanted` bytes from `from` (a position in text())
    // on, or all that the file has left, dropping the bytes before `from`; text() then starts
    // at `from`'s byte. False when the file cannot be read or is not well-formed UTF-8 (the
    // caller then reads it whole, which reports what is wrong; unchecked, only the first).
    bool readOn(const char* from, std::size_t wanted);

private:
    bool readMore();
    bool checkNewBytes();

    std::string_view m_memory; // the text, when all of it is in memory
    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_checked = 0; // bytes of the buffer read and checked
    std::size_t m_filled = 0;  // bytes of the buffer read: the checked ones and the first bytes of
                               // a character that the last read cut in two
    bool m_endOfFile = false;
    std::size_t m_dropped = 0; // bytes of the text before the window
    std::size_t m_total = 0;
    bool m_check = true;
};

// The window that a table file is read through at first: 64 KB. Tests and the fuzz target
// make it a few bytes, so that windows end inside names, values and references.
std::size_t fileWindowBytes();
void setFileWindowBytesForTesting(std::size_t bytes); // 0: back to the default

} // namespace store

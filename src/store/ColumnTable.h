#pragma once

// The in-memory content of a table as columns, the form a recordset keeps it in: one typed
// array per column (32- and 64-bit whole numbers, doubles, packed dates, booleans), the texts of
// a column in one arena with a reference per value, or as small codes into a dictionary where a
// column repeats a few short texts (性别, 民族, 科目, 班级), and a bit per value for nulls. A
// value of any other kind, or one that a typed array cannot hold, turns its column into plain
// values, so that every table, also one built by hand, is kept exactly.
//
// Rows stand in file order. Rows changed, added or deleted since the open, and those the file
// itself held as pending, are told apart by a small overlay of pending rows: a row's state
// (modified or new) with its original values and the fields assigned since, kept only for the
// rows that have one; deleted rows keep their original values in deletedRows. Accessors hand
// out values and views, never references into the storage. Not part of the store's public
// interface beyond the recordset and the reader and writer.

#include "store/LargePages.h"
#include "store/Table.h"
#include "store/Value.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace store {

// The array of a column's values: a large one stands on large pages (store/LargePages.h).
template <class T> using ColumnArray = std::vector<T, LargePageAllocator<T>>;

// The texts of a column, in blocks that are never moved once written: a text is its length
// (LEB128, one byte up to 127) and its bytes, and its reference says where that stands.
class TextArena {
public:
    using Ref = std::uint32_t;

    TextArena() = default;
    TextArena(const TextArena& other);
    TextArena& operator=(const TextArena& other);
    TextArena(TextArena&&) noexcept = default;
    TextArena& operator=(TextArena&&) noexcept = default;

    Ref add(std::string_view text)
    {
        if (text.size() < 0x80 && !m_blocks.empty() &&
            m_blocks.back().size - m_blocks.back().used > text.size()) {
            // The common case: a short text in the block being filled, its length one byte.
            Block& block = m_blocks.back();
            const Ref ref = Ref((m_blocks.size() - 1) << kBlockBits) | Ref(block.used);
            char* at = block.bytes.get() + block.used;
            *at = static_cast<char>(text.size());
            std::memcpy(at + 1, text.data(), text.size());
            block.used += text.size() + 1;
            return ref;
        }
        return addSlowly(text);
    }
    // The same for a text of which 64 bytes from text.data() on may be read: a short one is
    // copied in whole blocks of 16, 32 or 64 bytes, what lies past its end landing in the free
    // room of the block, which the next text writes over.
    Ref addReadAhead(std::string_view text)
    {
        const std::size_t size = text.size();
        if (size < 64 && !m_blocks.empty() && m_blocks.back().size - m_blocks.back().used > 64) {
            Block& block = m_blocks.back();
            const Ref ref = Ref((m_blocks.size() - 1) << kBlockBits) | Ref(block.used);
            char* at = block.bytes.get() + block.used;
            *at = static_cast<char>(size);
            if (size <= 16)
                std::memcpy(at + 1, text.data(), 16);
            else if (size <= 32)
                std::memcpy(at + 1, text.data(), 32);
            else
                std::memcpy(at + 1, text.data(), 64);
            block.used += size + 1;
            return ref;
        }
        return add(text);
    }
    std::string_view at(Ref ref) const
    {
        const Block& block = m_blocks[ref >> kBlockBits];
        const auto* p = reinterpret_cast<const unsigned char*>(block.bytes.get() + (ref & kOffsetMask));
        std::size_t size = *p++;
        if (size >= 0x80) {
            size &= 0x7F;
            for (int shift = 7;; shift += 7) {
                const unsigned char b = *p++;
                size |= std::size_t(b & 0x7F) << shift;
                if (b < 0x80)
                    break;
            }
        }
        return std::string_view(reinterpret_cast<const char*>(p), size);
    }
    // Gives back what the last block does not use (after a read).
    void shrink();
    // About this many more bytes of texts are to come (a read that knows the size of its file):
    // the blocks are then made large from the start, and given large pages.
    void expect(std::size_t bytes) { m_expected = bytes; }
    // The bytes that the texts take.
    std::size_t bytes() const
    {
        std::size_t total = 0;
        for (const Block& block : m_blocks)
            total += block.used;
        return total;
    }

private:
    static constexpr unsigned kBlockBits = 23;
    static constexpr std::size_t kBlockSize = std::size_t(1) << kBlockBits;
    static constexpr std::uint32_t kOffsetMask = kBlockSize - 1;
    struct Block {
        LargeBytes bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    char* room(std::size_t size, Ref& ref);
    Ref addSlowly(std::string_view text);
    std::vector<Block> m_blocks;
    std::size_t m_expected = 0;
};

// Short texts of a column that repeat, each once, by code.
class TextDictionary {
public:
    static constexpr std::size_t kMaxEntries = 4096;
    static constexpr std::size_t kMaxEntrySize = 16;
    // From this many entries on, a text is refused when fewer than two look-ups came per entry:
    // the texts do not repeat (numbers, phone numbers), and an arena keeps them for less.
    static constexpr std::size_t kRepeatCheckFrom = 1024;
    // From this many look-ups on, a text is refused when nearly every one of them brought a new
    // entry: the first rows tell that the texts do not repeat (names, student numbers, phone
    // numbers), and the column is better off in an arena from there on.
    static constexpr std::size_t kEarlyCheckFrom = 256;

    // The code of `text`, added when new; -1 when the dictionary cannot take it (too long, full,
    // or its texts do not repeat).
    int codeOf(std::string_view text)
    {
        if (text.size() > kMaxEntrySize)
            return -1;
        return codeOfKey(text, keyOf(text));
    }
    // The same for a text of which 16 bytes from text.data() on may be read: its key is then
    // taken in one step, without a branch on its length.
    int codeOfReadAhead(std::string_view text)
    {
        if (text.size() > kMaxEntrySize)
            return -1;
        return codeOfKey(text, readAheadKeyOf(text));
    }
    // The code of `text` when it is there, else -1; adds nothing.
    int find(std::string_view text) const;
    std::string_view at(std::size_t code) const { return m_entries[code]; }
    std::size_t size() const { return m_entries.size(); }

private:
    // A text of up to 16 bytes as two words and its length: equal keys, equal texts. The words
    // hold the bytes in memory order, zeros past the end.
    struct Key {
        std::uint64_t low = 0, high = 0, size = 0;
        bool operator==(const Key& other) const = default;
    };
    [[gnu::always_inline]] int codeOfKey(std::string_view text, const Key& key)
    {
        if (m_slots.empty())
            m_slots.resize(64);
        ++m_lookUps;
        const std::uint64_t h = hashOf(key);
        const auto tag = static_cast<std::uint32_t>(h);
        std::size_t slot = static_cast<std::size_t>(h >> 40) & (m_slots.size() - 1);
        for (;; slot = (slot + 1) & (m_slots.size() - 1)) {
            const Slot found = m_slots[slot];
            if (found.code == 0)
                break;
            if (found.tag == tag && m_keys[found.code - 1] == key)
                return static_cast<int>(found.code - 1);
        }
        return add(text, key, tag, slot);
    }
    // A slot is small, so that the slots of a few hundred texts stay in the nearest cache: the
    // hash's low bits to tell most other texts apart, and the code into m_keys.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t code = 0; // code + 1, 0 for an empty slot
    };
    template <class Word> static Word load(const char* p)
    {
        Word w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    // Whole words of the text, overlapping where it is shorter than they are, so that no byte
    // past its end is read and none is read one by one.
    static Key keyOf(std::string_view text)
    {
        const char* p = text.data();
        const std::size_t n = text.size();
        Key key{0, 0, n};
        if (n >= 8) {
            key.low = load<std::uint64_t>(p);
            if (n > 8)
                key.high = load<std::uint64_t>(p + n - 8) >> (8 * (16 - n));
        } else if (n >= 4) {
            key.low =
                load<std::uint32_t>(p) | (std::uint64_t(load<std::uint32_t>(p + n - 4)) << (8 * (n - 4)));
        } else if (n > 0) {
            key.low = std::uint64_t(static_cast<unsigned char>(p[0])) |
                      (std::uint64_t(static_cast<unsigned char>(p[n / 2])) << (8 * (n / 2))) |
                      (std::uint64_t(static_cast<unsigned char>(p[n - 1])) << (8 * (n - 1)));
        }
        return key;
    }
    // keyOf, from one 16-byte load with the bytes past the end cleared.
    static Key readAheadKeyOf(std::string_view text)
    {
#if defined(__SSE2__) && defined(__x86_64__)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
        const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i kept =
            _mm_and_si128(bytes, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(text.size())), index));
        return Key{static_cast<std::uint64_t>(_mm_cvtsi128_si64(kept)),
                   static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(kept, kept))),
                   text.size()};
#else
        return keyOf(text);
#endif
    }
    static std::uint64_t hashOf(const Key& key)
    {
        const std::uint64_t h =
            (key.low * 0x9E3779B97F4A7C15ull) ^ (key.high * 0xC2B2AE3D27D4EB4Full) ^ key.size;
        return h * 0xFF51AFD7ED558CCDull;
    }
    int add(std::string_view text, const Key& key, std::uint32_t tag, std::size_t slot);
    void growSlots();

    std::vector<std::string> m_entries;
    std::vector<Key> m_keys; // of the entries
    std::size_t m_lookUps = 0;
    std::vector<Slot> m_slots;
};

// Dates in 64 bits: year (14 bits), month (4), day (5), hour (5), minute (6), second (6) and the
// number of fraction digits written (4); the nanoseconds, when any value has some, apart.
namespace datepacking {
constexpr int YearShift = 30, MonthShift = 26, DayShift = 21, HourShift = 16, MinuteShift = 10,
              SecondShift = 4;
}

// The values of one column.
class ColumnValues {
public:
    enum class Storage : std::uint8_t { Integer32, Integer64, Real, Boolean, Date, Text, Codes, Values };

    explicit ColumnValues(ColumnType type = ColumnType::Text);

    Storage storage() const { return m_storage; }
    std::size_t size() const { return m_size; }
    bool isNull(std::size_t row) const { return !((m_present[row >> 6] >> (row & 63)) & 1); }

    // The value of a row, whatever the storage.
    Value value(std::size_t row) const;
    // The value as a view, by storage; the row must not be null.
    std::string_view text(std::size_t row) const // Text and Codes
    {
        return m_storage == Storage::Codes ? m_dictionary.at(m_codes[row]) : m_arena.at(m_refs[row]);
    }
    std::int64_t integer(std::size_t row) const // Integer32 and Integer64
    {
        return m_storage == Storage::Integer32 ? m_int32[row] : m_int64[row];
    }
    double real(std::size_t row) const { return m_real[row]; }
    bool boolean(std::size_t row) const { return m_bool[row] != 0; }
    DateTime date(std::size_t row) const;
    const Value& heldValue(std::size_t row) const { return m_values[row]; } // Values

    // Codes: the code of each row, and the dictionary they index.
    std::uint16_t code(std::size_t row) const { return m_codes[row]; }
    const TextDictionary& dictionary() const { return m_dictionary; }

    // Appending, in row order (the reader's way in).
    void pushNull()
    {
        grow();
        switch (m_storage) {
        case Storage::Integer32:
            m_int32.push_back(0);
            break;
        case Storage::Integer64:
        case Storage::Date:
            m_int64.push_back(0);
            break;
        case Storage::Real:
            m_real.push_back(0);
            break;
        case Storage::Boolean:
            m_bool.push_back(0);
            break;
        case Storage::Text:
            m_refs.push_back(0);
            break;
        case Storage::Codes:
            m_codes.push_back(0);
            break;
        case Storage::Values:
            m_values.emplace_back();
            break;
        }
        if (m_fractions)
            m_nanos.push_back(0);
        ++m_size;
    }
    void pushText(std::string_view text) { pushTextAs<false>(text); }
    // The same; with `readAhead`, for a text of which 64 bytes from text.data() on may be read
    // (TextArena::addReadAhead).
    [[gnu::always_inline]] void pushText(std::string_view text, bool readAhead)
    {
        if (readAhead)
            pushTextAs<true>(text);
        else
            pushTextAs<false>(text);
    }
    void pushInteger(std::int64_t v)
    {
        if (m_storage == Storage::Integer32 && v >= INT32_MIN && v <= INT32_MAX) {
            grow();
            appendTo(m_int32, static_cast<std::int32_t>(v));
            markPresent(m_size++);
            return;
        }
        pushIntegerSlowly(v);
    }
    void pushReal(double v)
    {
        if (m_storage != Storage::Real)
            return pushRealSlowly(v);
        grow();
        appendTo(m_real, v);
        markPresent(m_size++);
    }
    void pushBoolean(bool v);
    void pushDate(const DateTime& v);
    // A date of whole seconds with its fields in their calendar's ranges (year 0-9999), as the
    // plain form of a file gives it: packed here, without pushDate's checks.
    void pushPlainDate(int year, int month, int day, int hour, int minute, int second)
    {
        if (m_storage != Storage::Date || m_fractions) [[unlikely]]
            return pushDate(DateTime{year, month, day, hour, minute, second, 0, 0});
        using namespace datepacking;
        grow();
        appendTo(m_int64, (std::int64_t(year) << YearShift) | (std::int64_t(month) << MonthShift) |
                              (std::int64_t(day) << DayShift) | (std::int64_t(hour) << HourShift) |
                              (std::int64_t(minute) << MinuteShift) | (std::int64_t(second) << SecondShift));
        markPresent(m_size++);
    }
    // Any value: typed where it fits, else the column turns to plain values first.
    void push(const Value& v);

    // Replaces the value of a row, as push() stores it.
    void set(std::size_t row, const Value& v);
    // Keeps the rows whose `doomed` entry is false, in order.
    void removeRows(const std::vector<bool>& doomed);
    // Room for this many rows in all, so that a read of a large table does not move its arrays.
    void reserve(std::size_t rows);
    // After the last push: gives back what the arrays hold well beyond their values.
    void shrink();

private:
    template <bool ReadAhead> [[gnu::always_inline]] void pushTextAs(std::string_view text)
    {
        if (m_storage == Storage::Codes) {
            const int code = ReadAhead ? m_dictionary.codeOfReadAhead(text) : m_dictionary.codeOf(text);
            if (code >= 0) {
                grow();
                appendTo(m_codes, static_cast<std::uint16_t>(code));
                markPresent(m_size++);
                return;
            }
        }
        if (m_storage == Storage::Text) {
            grow();
            appendTo(m_refs, ReadAhead ? m_arena.addReadAhead(text) : m_arena.add(text));
            markPresent(m_size++);
            return;
        }
        pushTextSlowly(text);
    }
    void grow()
    {
        if ((m_size & 63) == 0)
            m_present.push_back(0);
    }
    // push_back, with the growth kept out of the way: the reader's arrays have their room
    // reserved, and the pushes of a read are the innermost loop of an open.
    template <class T> [[gnu::always_inline]] static void appendTo(ColumnArray<T>& values, T value)
    {
        if (values.size() == values.capacity()) [[unlikely]]
            return growAndAppend(values, value);
        values.push_back(value);
    }
    template <class T> [[gnu::noinline]] static void growAndAppend(ColumnArray<T>& values, T value)
    {
        values.push_back(value);
    }
    void expectTexts(std::size_t rows);
    void pushIntegerSlowly(std::int64_t v);
    void pushRealSlowly(double v);
    void markPresent(std::size_t row) { m_present[row >> 6] |= std::uint64_t(1) << (row & 63); }
    void markNull(std::size_t row) { m_present[row >> 6] &= ~(std::uint64_t(1) << (row & 63)); }
    void pushTextSlowly(std::string_view text);
    bool fitsTyped(const Value& v) const;
    void store(std::size_t row, const Value& v); // the value, of a kind that fits, at an existing row
    void becomeValues();
    void becomeText();

    Storage m_storage;
    std::size_t m_size = 0;
    ColumnArray<std::uint64_t> m_present; // bit set: the row has a value
    ColumnArray<std::int32_t> m_int32;
    ColumnArray<std::int64_t> m_int64; // whole numbers, and packed dates
    ColumnArray<double> m_real;
    ColumnArray<std::uint8_t> m_bool;
    ColumnArray<std::uint32_t> m_nanos; // dates: one per row once a value has a fraction of a second
    bool m_fractions = false;
    ColumnArray<TextArena::Ref> m_refs;
    TextArena m_arena;
    ColumnArray<std::uint16_t> m_codes;
    TextDictionary m_dictionary;
    ColumnArray<Value> m_values;
};

// What the overlay keeps of a row that has a pending state.
struct PendingRow {
    RowStatus status = RowStatus::Unmodified;
    std::unique_ptr<RowChange> change; // as Row::change
    PendingRow() = default;
    PendingRow(RowStatus s, std::unique_ptr<RowChange> c) : status(s), change(std::move(c)) {}
    PendingRow(PendingRow&&) noexcept = default;
    PendingRow& operator=(PendingRow&&) noexcept = default;
    PendingRow(const PendingRow& other);
    PendingRow& operator=(const PendingRow& other);
};

class ColumnTable {
public:
    ColumnTable() = default;
    // Empty columns of these declarations.
    explicit ColumnTable(Schema schema);
    // The same table as columns, and back.
    static ColumnTable fromRows(const Table& table);
    Table toRows() const&;
    Table toRows() &&; // the declarations and pending deletes moved, not copied

    Schema schema;
    std::vector<std::vector<Value>> deletedRows; // pending deletes: the deleted rows' original values

    std::size_t rowCount() const { return m_rowCount; }
    std::size_t columnCount() const { return m_columns.size(); }
    const ColumnValues& column(std::size_t index) const { return m_columns[index]; }
    ColumnValues& column(std::size_t index) { return m_columns[index]; }

    Value value(std::size_t row, std::size_t column) const { return m_columns[column].value(row); }
    std::vector<Value> rowValues(std::size_t row) const;
    // The row as the row form holds it: values, state and change.
    Row row(std::size_t row) const;

    RowStatus status(std::size_t row) const;
    const RowChange* change(std::size_t row) const;
    // The pending rows, by row: those that are modified or new, or carry a change.
    const std::unordered_map<std::size_t, PendingRow>& pendingRows() const { return m_pending; }
    // Sets the row's state; an unmodified row without change leaves the overlay.
    void setPending(std::size_t row, RowStatus status, std::unique_ptr<RowChange> change);
    PendingRow* pending(std::size_t row);
    bool hasPendingChanges() const;

    // A row at the end, all null, or with these values (one per column), in the state given.
    void appendRow(RowStatus status = RowStatus::Unmodified);
    void appendRow(const std::vector<Value>& values, RowStatus status, std::unique_ptr<RowChange> change);
    // The reader's way: a row whose columns were pushed one by one (each once, or not at all:
    // those are null) is complete.
    void endPushedRow();
    // The same for a row that every column was pushed to.
    void endFullRow() { ++m_rowCount; }
    // Keeps the rows whose `doomed` entry is false, in order; the overlay follows them.
    void removeRows(const std::vector<bool>& doomed);
    // Every pending change made plain: the overlay and the pending deletes go.
    void commit();

    void reserve(std::size_t rows);
    void shrink();

private:
    std::vector<ColumnValues> m_columns;
    std::size_t m_rowCount = 0;
    std::unordered_map<std::size_t, PendingRow> m_pending;
};

} // namespace store

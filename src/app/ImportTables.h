#pragma once

// The steps every kind of import shares while it plans: reading a table of the program folder
// afresh (or the refusal that names it), the ids of new rows, and the text of a sheet's cell
// as the import reads it.

#include "import/Cell.h"
#include "store/Table.h"
#include "store/Value.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The table as its file holds it now, with the columns named; nothing, with `refusal` set to
// the message that names the file, when it is missing, cannot be read or lacks a column.
std::optional<store::Table> readProgramTable(const std::string& table,
                                             std::initializer_list<std::string_view> requiredColumns,
                                             QString& refusal);

// The id of the first row added to the table: the last row's id plus one, or 1 (the rule of
// every table). Throws StoreError(BadValue) for a last id that is no whole number.
std::int64_t firstNewId(const store::Table& table);

// Appends a row of nulls, committed as a saved add leaves it; returns its values.
std::vector<store::Value>& appendRow(store::Table& table);

// A cell as the import reads it: its text as the spreadsheet shows it ("" for an empty cell).
QString cellText(const spreadsheet::Cell& cell);

// A cell's text as UTF-8, valid until the next call; and as a text value.
std::string_view utf8(QStringView text);
store::Value textValue(QStringView text);

// The texts of one column of a file converted for a column of a table as an assignment stores
// them (Column::convertForAssignment), each text that repeats converted once: a column of a
// few texts (性别, 民族, 班级) costs a look-up per row. Throws what the conversion throws.
class TextValues {
public:
    explicit TextValues(const store::Column& column);
    store::Value convert(const QString& text);

private:
    static constexpr qsizetype TrialTexts = 256; // converted before it is known whether texts repeat
    static constexpr qsizetype KeptTexts = 4096;

    const store::Column* m_column;
    QHash<QString, store::Value> m_known;
    qsizetype m_hits = 0;
    bool m_caching = true;
};

// Whether every cell of the row is empty.
bool isEmptyRow(const std::vector<spreadsheet::Cell>& row);

// Texts to small records, in one array probed in order (open addressing): a look-up costs one
// visit to memory where a map of nodes costs several, which counts for the 学号 of every row.
template <typename Record> class TextIndex {
public:
    // The record of the text, made (default) when it is new.
    Record& operator[](std::string_view text)
    {
        if (m_size * 2 >= m_entries.size())
            grow();
        Entry& entry = find(m_entries, text);
        if (!entry.used) {
            entry.used = true;
            entry.text.assign(text);
            ++m_size;
        }
        return entry.record;
    }

private:
    struct Entry {
        std::string text;
        Record record{};
        bool used = false;
    };

    static Entry& find(std::vector<Entry>& entries, std::string_view text)
    {
        const std::size_t mask = entries.size() - 1;
        for (std::size_t at = std::hash<std::string_view>()(text) & mask;; at = (at + 1) & mask) {
            Entry& entry = entries[at];
            if (!entry.used || entry.text == text)
                return entry;
        }
    }

    void grow()
    {
        std::vector<Entry> entries(m_entries.empty() ? 1024 : m_entries.size() * 2);
        for (Entry& entry : m_entries) {
            if (entry.used)
                find(entries, entry.text) = std::move(entry);
        }
        m_entries = std::move(entries);
    }

    std::vector<Entry> m_entries;
    std::size_t m_size = 0;
};

// The column of `table` with this name; -1 when it has none.
int columnIndex(const store::Table& table, std::string_view name);

} // namespace app

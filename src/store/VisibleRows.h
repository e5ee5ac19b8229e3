#pragma once

// The rows a recordset shows, by their index in file order. Without a filter or a sort that is
// every row in order, which is kept as a count alone: a table of a million rows then needs no
// eight megabytes of indexes (and no page faults for them) at every open. The list is made
// the first time the rows are reordered or picked.

#include <cstddef>
#include <vector>

namespace store {

class VisibleRows {
public:
    std::size_t size() const { return m_allRows ? m_count : m_rows.size(); }
    bool empty() const { return size() == 0; }
    std::size_t operator[](std::size_t k) const { return m_allRows ? k : m_rows[k]; }

    // Every row of a table of `count` rows, in file order.
    void setAll(std::size_t count)
    {
        m_allRows = true;
        m_count = count;
        std::vector<std::size_t>().swap(m_rows);
    }
    // No rows; `expected` rows are about to be appended.
    void clear(std::size_t expected = 0)
    {
        m_allRows = false;
        m_rows.clear();
        m_rows.reserve(expected);
    }
    void push_back(std::size_t row)
    {
        if (m_allRows && row == m_count) {
            ++m_count; // still every row in order
            return;
        }
        list().push_back(row);
    }
    // Row `row` of the table went: every later row moves up by one. A view of every row stays one.
    void removeTableRow(std::size_t position, std::size_t row)
    {
        if (m_allRows) {
            --m_count;
            return;
        }
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(position));
        for (std::size_t& index : m_rows) {
            if (index > row)
                --index;
        }
    }
    bool allRows() const { return m_allRows; }
    // The list itself, made from the count when the view is every row, for the caller to
    // reorder or pick from.
    std::vector<std::size_t>& list()
    {
        if (m_allRows) {
            m_rows.resize(m_count);
            for (std::size_t i = 0; i < m_count; ++i)
                m_rows[i] = i;
            m_allRows = false;
        }
        return m_rows;
    }

private:
    bool m_allRows = false;
    std::size_t m_count = 0;
    std::vector<std::size_t> m_rows;
};

} // namespace store

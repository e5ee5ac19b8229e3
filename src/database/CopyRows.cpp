#include "database/CopyRows.h"

#include "database/DatabaseTables.h"
#include "store/StoreError.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace database {

namespace {

constexpr std::string_view Signature("PGCOPY\n\377\r\n\0", 11);

// Below this many values a read fills its columns on the calling thread: starting threads
// would cost more than they save.
constexpr std::size_t ValuesPerThread = 100000;
constexpr std::size_t MostThreads = 8;

std::uint32_t bigEndian32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
           std::uint32_t(b[3]);
}

void appendColumn(store::ColumnValues& values, const store::Column& column, std::size_t index,
                  const std::vector<CopyRows>& parts, const std::string& table)
{
    const bool binary = readsBinary(column.type);
    for (const CopyRows& part : parts) {
        for (std::size_t row = 0; row < part.rowCount(); ++row) {
            const std::optional<std::string_view> field = part.field(row, index);
            if (!field)
                values.pushNull();
            else if (binary)
                pushSqlBinary(values, column, *field, table);
            else
                pushSqlText(values, column, *field, table);
        }
    }
}

} // namespace

CopyRows::CopyRows(std::size_t columns, std::string table) : m_columns(columns), m_table(std::move(table)) {}

void CopyRows::refuse(const char* problem) const
{
    throw store::StoreError(store::ErrorKind::Unreadable, m_table, problem);
}

std::size_t CopyRows::lengthAt(std::size_t at) const
{
    return bigEndian32(m_data.data() + at);
}

void CopyRows::take(std::string_view piece)
{
    if (!m_headerRead) {
        if (piece.substr(0, Signature.size()) != Signature)
            refuse("the database sent no binary COPY header");
        piece.remove_prefix(Signature.size());
        if (piece.size() < 8)
            refuse("the binary COPY header was cut short");
        const std::uint32_t extension = bigEndian32(piece.data() + 4); // after the flags
        if (piece.size() - 8 < extension)
            refuse("the binary COPY header was cut short");
        piece.remove_prefix(8 + extension);
        m_headerRead = true;
    }
    if (piece.empty())
        return;
    if (m_ended)
        refuse("the database sent data after the end of the rows");
    const std::size_t start = m_data.size();
    m_data.append(piece);
    const char* data = m_data.data();
    const std::size_t end = m_data.size();
    std::size_t at = start;
    while (at < end) {
        if (end - at < 2)
            refuse("a row was cut short");
        const auto fields = static_cast<std::int16_t>((std::uint16_t(std::uint8_t(data[at])) << 8) |
                                                      std::uint8_t(data[at + 1]));
        at += 2;
        if (fields < 0) { // the trailer
            m_ended = true;
            m_data.resize(at - 2); // it is no row
            return;
        }
        if (std::size_t(fields) != m_columns)
            refuse("a row of another width");
        for (std::size_t k = 0; k < m_columns; ++k) {
            if (end - at < 4)
                refuse("a row was cut short");
            const auto size = static_cast<std::int32_t>(bigEndian32(data + at));
            if (size < 0) {
                m_fields.push_back(Null);
                at += 4;
                continue;
            }
            if (end - at - 4 < std::size_t(size))
                refuse("a value was cut short");
            m_fields.push_back(at);
            at += 4 + std::size_t(size);
        }
        ++m_rows;
    }
}

void appendRows(store::ColumnTable& rows, const std::vector<CopyRows>& parts, const std::string& table)
{
    const std::vector<store::Column>& columns = rows.schema.columns;
    std::size_t added = 0;
    for (const CopyRows& part : parts)
        added += part.rowCount();
    rows.reserve(rows.rowCount() + added);

    const std::size_t threads =
        std::min({columns.size(), (added * columns.size()) / ValuesPerThread,
                  std::size_t(std::max(1u, std::thread::hardware_concurrency())), MostThreads});
    if (threads <= 1) {
        for (std::size_t k = 0; k < columns.size(); ++k)
            appendColumn(rows.column(k), columns[k], k, parts, table);
    } else {
        // Each column is one task; the threads take the next one until none is left.
        std::atomic<std::size_t> next{0};
        std::exception_ptr failure;
        std::mutex failureGuard;
        const auto work = [&] {
            for (std::size_t k = next++; k < columns.size(); k = next++) {
                try {
                    appendColumn(rows.column(k), columns[k], k, parts, table);
                } catch (...) {
                    const std::lock_guard<std::mutex> lock(failureGuard);
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        };
        {
            std::vector<std::jthread> helpers;
            for (std::size_t t = 1; t < threads; ++t)
                helpers.emplace_back(work);
            work();
        }
        if (failure)
            std::rethrow_exception(failure);
    }
    for (std::size_t row = 0; row < added; ++row)
        rows.endFullRow();
}

} // namespace database

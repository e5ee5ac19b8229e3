#include "app/ImportTables.h"

#include "app/TableMessages.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <QStringEncoder>

#include <cmath>
#include <filesystem>

namespace app {

std::optional<store::Table> readProgramTable(const std::string& table,
                                             std::initializer_list<std::string_view> requiredColumns,
                                             QString& refusal)
{
    try {
        const std::string path = store::tablePath(table);
        std::error_code ignored;
        if (!std::filesystem::exists(path, ignored)) {
            refusal = tableMissingMessage(table);
            return std::nullopt;
        }
        store::Table read = store::readTableFile(path);
        for (const std::string_view column : requiredColumns) {
            if (read.schema.indexOf(column) < 0)
                throw store::StoreError(store::ErrorKind::UnknownColumn, path,
                                        "no column '" + std::string(column) + "'");
        }
        return read;
    } catch (const store::StoreError& error) {
        refusal = tableProblemMessage(table, error);
        return std::nullopt;
    }
}

std::int64_t firstNewId(const store::Table& table)
{
    // The store's rule over a recordset of the last row alone, rather than a copy of them all.
    store::Table last;
    last.schema = table.schema;
    if (!table.rows.empty())
        last.rows.push_back(table.rows.back());
    return store::nextId(store::Recordset(std::move(last)));
}

std::vector<store::Value>& appendRow(store::Table& table)
{
    table.rows.emplace_back(std::vector<store::Value>(table.schema.columns.size()));
    return table.rows.back().values;
}

QString cellText(const spreadsheet::Cell& cell)
{
    switch (cell.kind()) {
    case spreadsheet::Cell::Kind::Text:
        return cell.text();
    case spreadsheet::Cell::Kind::Number:
        // A whole number shows its digits, as the general format shows it (ages, 学号, phone
        // numbers): printed as an integer, which is what the shortest form gives, only faster.
        if (const double number = cell.number(); std::trunc(number) == number && std::fabs(number) < 1e15)
            return QString::number(qlonglong(number));
        break;
    default:
        break;
    }
    return cell.toString();
}

store::Value textValue(QStringView text)
{
    // UTF-8 takes at most three bytes for each UTF-16 unit; the buffer is kept between calls.
    static QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    static std::string buffer;
    buffer.resize(std::size_t(text.size()) * 3);
    const char* end = encoder.appendToBuffer(buffer.data(), text);
    return store::Value::text(buffer.data(), std::size_t(end - buffer.data()));
}

TextValues::TextValues(const store::Column& column) : m_column(&column) {}

store::Value TextValues::convert(const QString& text)
{
    if (m_caching) {
        if (const auto found = m_known.constFind(text); found != m_known.constEnd()) {
            ++m_hits;
            return *found;
        }
    }
    store::Value value = m_column->convertForAssignment(textValue(text));
    if (m_caching) {
        if (m_known.size() < KeptTexts)
            m_known.insert(text, value);
        else
            m_caching = m_hits > m_known.size(); // a column of texts that hardly repeat goes without
    }
    return value;
}

bool isEmptyRow(const std::vector<spreadsheet::Cell>& row)
{
    for (const spreadsheet::Cell& cell : row) {
        if (!cell.isEmpty())
            return false;
    }
    return true;
}

int columnIndex(const store::Table& table, std::string_view name)
{
    return table.schema.indexOf(name);
}

} // namespace app

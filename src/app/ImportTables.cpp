/*
 * Loads a program table from its file, supplies ids and blank rows for additions, and turns
 * spreadsheet cells into values a column can store. A cell's text comes from cellText;
 * TextValues::convert takes such a text, encodes it through textValue and utf8, and lets the
 * column convert it. The encoding goes through one static buffer, so a view from utf8 must be used
 * up before the next call, and the calls must not overlap between threads.
 */
#include "app/ImportTables.h"

#include "app/TableMessages.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <QDate>
#include <QTime>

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
        // With the error code passed in, a failed check reads as a missing table instead of
        // throwing a filesystem_error, which the handler below does not catch.
        if (!std::filesystem::exists(path, ignored)) {
            refusal = tableMissingMessage(table);
            return std::nullopt;
        }
        store::Table read = store::readTableFile(path);
        for (const std::string_view column : requiredColumns) {
            // Thrown to the handler below, so a missing column is refused by the same route as a
            // file that cannot be read.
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
    // One value per schema column, so a column's index in the schema is valid in the new row. The
    // returned reference points into the table: fetch it again after adding another row.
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
        // Fractions, magnitudes from 1e15 up and NaN (unequal to itself) are left to toString
        // below.
        break;
    case spreadsheet::Cell::Kind::DateTime:
        // A day without a time of day shows as yyyy-MM-dd.
        if (const QDate day = cell.date();
            day.isValid() && day.year() >= 1000 && day.year() <= 9999 && cell.time() == QTime(0, 0)) {
            // Writes digits from the right and pads with zeros: put(text + 5, 3, 2) stores '3' at
            // index 6, then '0' at index 5.
            const auto put = [](char16_t* at, int value, int width) {
                for (int k = width - 1; k >= 0; --k, value /= 10)
                    at[k] = char16_t(u'0' + value % 10);
            };
            // Exactly yyyy-MM-dd with no terminator, hence the explicit length on return. The year
            // range tested above guarantees that four digits are enough.
            char16_t text[10];
            put(text, day.year(), 4);
            text[4] = u'-';
            put(text + 5, day.month(), 2);
            text[7] = u'-';
            put(text + 8, day.day(), 2);
            return QString(reinterpret_cast<const QChar*>(text), 10);
        }
        // A date with a time of day, or a year outside 1000 to 9999, is left to toString.
        break;
    default:
        break;
    }
    return cell.toString();
}

std::string_view utf8(QStringView text)
{
    // UTF-8 takes at most three bytes for each UTF-16 unit; the buffer is kept between calls. A
    // surrogate without its pair becomes U+FFFD, as QString::toUtf8 has it.
    static std::string buffer;
    // The buffer only grows, so after a long text it is larger than a short one needs.
    if (buffer.size() < std::size_t(text.size()) * 3)
        buffer.resize(std::size_t(text.size()) * 3);
    char* out = buffer.data();
    for (qsizetype k = 0; k < text.size(); ++k) {
        char32_t code = text[k].unicode();
        if (code < 0x80) {
            *out++ = char(code);
            continue;
        }
        if (code < 0x800) {
            *out++ = char(0xC0 | (code >> 6));
            *out++ = char(0x80 | (code & 0x3F));
            continue;
        }
        // A pair yields four bytes for two units, within the three per unit reserved, and ++k
        // consumes its second half. D83D DE00 is U+1F600 and becomes F0 9F 98 80.
        if (QChar::isHighSurrogate(code) && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(char16_t(code), text[++k].unicode());
            *out++ = char(0xF0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3F));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
            *out++ = char(0x80 | (code & 0x3F));
            continue;
        }
        if (QChar::isSurrogate(code))
            code = QChar::ReplacementCharacter;
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    // The length counts the bytes written in this call; the rest of the buffer may hold an earlier
    // text.
    return std::string_view(buffer.data(), std::size_t(out - buffer.data()));
}

store::Value textValue(QStringView text)
{
    const std::string_view bytes = utf8(text);
    return store::Value::text(bytes.data(), bytes.size());
}

// Only the column's address is kept, so the column must outlive this object and stay where it is.
TextValues::TextValues(const store::Column& column) : m_column(&column) {}

store::Value TextValues::convert(const QString& text)
{
    if (m_caching) {
        if (const auto found = m_known.constFind(text); found != m_known.constEnd()) {
            ++m_hits;
            return *found;
        }
    }
    // A conversion that throws leaves the cache unchanged, so the same text is converted, and can
    // throw, again next time.
    store::Value value = m_column->convertForAssignment(textValue(text));
    if (m_caching) {
        // A column of texts that hardly repeat (学号, phone numbers) soon goes without.
        if (m_known.size() == TrialTexts && m_hits < TrialTexts) {
            // Reached on a miss with 256 texts stored and fewer than 256 hits so far. With enough
            // hits the insert below takes the size past 256, so the trial is not repeated.
            m_caching = false;
            m_known.clear();
        } else if (m_known.size() < KeptTexts) {
            // Once 4096 texts are stored, new ones are converted at every call while the stored
            // ones are still found.
            m_known.insert(text, value);
        }
    }
    return value;
}

// A row without any cells counts as empty too.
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

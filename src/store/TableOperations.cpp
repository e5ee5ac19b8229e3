/*
 * Implements whole-table operations on top of Recordset and the table files: saving, deleting by
 * column value, looking up one field and choosing the next id. Saving and deleting work on a
 * recordset the caller holds, while the lookup opens its own from the file. Values are compared as
 * text, but deletion is exact where the lookup ignores outer spaces. Deleting changes only the
 * recordset, so SaveXml or another save has to follow for the file to change.
 */
#include "store/TableOperations.h"

#include "store/AdoXml.h"
#include "store/StoreError.h"
#include "store/ValueText.h"
#include "store/clsCurrentDb.h"

#include <memory>

namespace store {

namespace {

// Leading and trailing space characters only: a tab or a full-width space is part of the key.
std::string_view trimSpaces(std::string_view s)
{
    // For "  ab " first is 2 and last is 3, so two characters are kept. Text of spaces alone
    // becomes empty and so equals an empty key.
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

} // namespace

BackupOutcome SaveXml(const Recordset& recordset, const std::string& table)
{
    const std::string path = tablePath(table);
    // A closed recordset has no columns: writing it would empty the table.
    if (!recordset.isOpen())
        throw StoreError(ErrorKind::WriteRefused, path, "the recordset is closed");
    return writeTableFileKeepingBackup(recordset.storage(), path);
}

void DeleteRows(Recordset& recordset, std::string_view column, std::string_view value)
{
    // The deletes are pending until updateBatch, which also commits changes that were pending
    // before this call.
    deleteMatchingRows(recordset, column, value);
    recordset.updateBatch();
}

std::size_t deleteMatchingRows(Recordset& recordset, std::string_view column, std::string_view value)
{
    const int columnIndex = recordset.fieldIndex(column);
    // Text is compared in place; other kinds go through toText, so integer 7 matches "7" and
    // boolean true matches "True" but not "true".
    return recordset.deleteVisibleWhere(columnIndex, [value](const Value& field) {
        if (field.isNull())
            return false;
        if (field.kind() == Value::Kind::Text)
            return field.asText() == value;
        return field.toText() == value;
    });
}

Value GetFieldValue(const std::string& table, std::string_view resultColumn, std::string_view keyColumn,
                    std::string_view keyText)
{
    std::unique_ptr<Recordset> recordset = Db().OpenXMl(table);
    if (!recordset)
        return Value();
    const int resultIndex = recordset->fieldIndex(resultColumn);
    const int keyIndex = recordset->fieldIndex(keyColumn);
    const std::string_view key = trimSpaces(keyText);
    // Straight over the key column, in file order (a fresh recordset has no filter or sort).
    const ColumnTable& rows = recordset->storage();
    const ColumnValues& keys = rows.column(static_cast<std::size_t>(keyIndex));
    // Both of these storages hand out text directly, which spares building a Value for each row.
    const bool texts =
        keys.storage() == ColumnValues::Storage::Text || keys.storage() == ColumnValues::Storage::Codes;
    // Declared outside the loop because stored may view it until the comparison is done, and its
    // buffer can be reused from row to row.
    std::string fieldText;
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        if (keys.isNull(row))
            continue;
        std::string_view stored;
        if (texts) {
            stored = keys.text(row);
        } else {
            fieldText = keys.value(row).toText();
            stored = fieldText;
        }
        // The first match ends the search, so later rows with the same key are never seen. The
        // result may itself be null, which a caller cannot tell from no match.
        if (trimSpaces(stored) == key)
            return rows.value(row, static_cast<std::size_t>(resultIndex));
    }
    return Value();
}

Value GetFieldValue(const std::string& table, std::string_view resultColumn, std::string_view keyColumn,
                    const Value& key)
{
    // The temporary string lives until the call returns, so the view stays valid. A null key
    // becomes empty text and matches stored text that is empty or only spaces, but not a null
    // field.
    return GetFieldValue(table, resultColumn, keyColumn, std::string_view(key.toText()));
}

// With ids 5, 9, 3 in file order the result is 4, so the new id is not certain to be unused or the
// largest.
std::int64_t nextId(const Recordset& recordset)
{
    const int idIndex = recordset.fieldIndex("id");
    const ColumnTable& rows = recordset.storage();
    if (rows.rowCount() == 0)
        return 1;
    // The last row in file order, not the largest id: that is the rule the tables were built with.
    const Value id = rows.value(rows.rowCount() - 1, static_cast<std::size_t>(idIndex));
    switch (id.kind()) {
    case Value::Kind::Null:
        return 1;
    case Value::Kind::Integer:
        return id.asInteger() + 1;
    case Value::Kind::Unsigned:
        return static_cast<std::int64_t>(id.asUnsigned()) + 1;
    default:
        break;
    }
    // Other kinds are read through their text: a last id stored as the text "12" gives 13, and
    // text that does not parse throws instead of starting again at 1.
    std::int64_t parsed = 0;
    if (!valuetext::parseInt64(id.toText(), parsed))
        throw StoreError(ErrorKind::BadValue, std::string(),
                         "the last row's id '" + id.toText() + "' is not a whole number");
    return parsed + 1;
}

} // namespace store

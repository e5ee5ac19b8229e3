#pragma once

// Small table files for GUI tests: a shipped table's column declarations with the test's own
// rows, written by the store's writer, and a table file read back through the store. Header
// only; Qt Core and the store.

#include "support/StoreTestSupport.h"

#include "store/AdoXml.h"
#include "store/FieldText.h"
#include "store/Recordset.h"

#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One row: column name and value; columns left out stay empty (null).
using TableRow = std::vector<std::pair<std::string, store::Value>>;

inline store::Value textOf(const QString& text)
{
    return store::Value::text(text.toStdString());
}

// Writes `path` with the declarations of data/<declaredAs>.xml and these rows.
inline void writeTableRows(const QString& path, const QString& declaredAs, const std::vector<TableRow>& rows)
{
    store::Recordset table(store::readTableFile(shippedTablePath(declaredAs).toStdString()));
    while (table.recordCount() > 0) {
        table.moveFirst();
        table.deleteCurrent();
    }
    for (const TableRow& row : rows) {
        table.addNew();
        for (const auto& [column, value] : row)
            table.setField(column, value);
        table.update();
    }
    table.updateBatch();
    store::writeTableFile(table.table(), path.toStdString());
}

// The rows of a table file as "value|value|..." per row, the named columns in that order,
// read through the store; a row with pending changes is marked with a trailing "*", so that
// a table written without its commit shows.
inline QStringList tableRows(const QString& path, const std::vector<std::string>& columns)
{
    store::Recordset table(store::readTableFile(path.toStdString()));
    QStringList rows;
    const std::vector<store::Row>& stored = table.table().rows;
    for (const store::Row& row : stored) {
        QStringList fields;
        for (const std::string& name : columns) {
            const int index = table.fieldIndex(name);
            fields << QString::fromStdString(
                store::fieldText(table.column(index), row.values[static_cast<std::size_t>(index)]));
        }
        rows << fields.join(QLatin1Char('|')) +
                    QLatin1String(row.status == store::RowStatus::Unmodified ? "" : "*");
    }
    if (!table.table().deletedRows.empty())
        rows << QStringLiteral("* pending deletes");
    return rows;
}

} // namespace testsupport

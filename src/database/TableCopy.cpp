/*
 * Copies whole tables between a folder of XML files and a database, in either direction. Migrating
 * converts every file in memory before the single call that fills the database, so a bad column or
 * value stops it while nothing has been written. Unloading reads all tables first, checks for
 * files in the way, then writes and reads back one file at a time. Both rely on their lists
 * sharing the order of source.tables(), since tables are matched by index.
 */
#include "database/TableCopy.h"

#include "database/PgTableSource.h"
#include "store/AdoXml.h"
#include "store/AtomicFile.h"
#include "store/StoreError.h"
#include "store/TableBackups.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace database {

namespace {

std::string tablePathIn(const std::string& folder, const std::string& table)
{
    return (std::filesystem::path(folder) / (table + ".xml")).string();
}

// The file's rows in the database's declarations, matched by column name.
store::Table asDeclared(const store::Table& file, const TableDeclaration& table, const std::string& path)
{
    // Checked against the file's columns before any row is converted, because the loops below go
    // by the database's columns and would silently drop one that has no match.
    for (const store::Column& column : file.schema.columns) {
        if (table.schema.indexOf(column.name) < 0)
            throw store::StoreError(store::ErrorKind::UnknownColumn, path,
                                    "the column '" + column.name +
                                        "' has no place in the database; nothing was written");
    }
    store::Table out;
    out.schema = table.schema;
    // For each database column, its index in the file, or a negative number when the file lacks
    // it; such a column keeps the default Value in every row.
    std::vector<int> from;
    for (const store::Column& column : table.schema.columns)
        from.push_back(file.schema.indexOf(column.name));
    for (std::size_t row = 0; row < file.rows.size(); ++row) {
        std::vector<store::Value> values(from.size());
        for (std::size_t k = 0; k < from.size(); ++k) {
            if (from[k] < 0 || std::size_t(from[k]) >= file.rows[row].values.size())
                continue;
            try {
                values[k] = table.schema.columns[k].convert(file.rows[row].values[std::size_t(from[k])]);
            } catch (const store::StoreError& error) {
                // Rethrown to add the file's path and the row, counted from 1: a bad value at
                // index 0 is reported as row 1.
                throw store::StoreError(store::ErrorKind::BadValue, path,
                                        "row " + std::to_string(row + 1) + ": " + error.problem() +
                                            "; nothing was written");
            }
        }
        out.rows.emplace_back(std::move(values));
    }
    return out;
}

std::string countLine(const std::string& table, std::size_t copied, std::size_t counted,
                      const std::string& where)
{
    return table + ": " + std::to_string(copied) + " rows copied, " + std::to_string(counted) + " " + where +
           "\n";
}

bool isThere(const std::string& path)
{
    // symlink_status does not follow links, so a link whose target is gone still counts as there.
    // So does a path that cannot be examined, since its type is then not `not_found`; doubt leads
    // to a refusal rather than a write.
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

void refuseWhenThere(const std::string& path)
{
    if (isThere(path))
        throw store::StoreError(
            store::ErrorKind::WriteRefused, path,
            "the file is already there; unload never replaces a file, nothing was written");
}

} // namespace

std::string migrateFolder(const std::string& folder, const std::string& url)
{
    PgTableSource source(url);
    std::vector<store::Table> tables;
    std::vector<bool> inFolder; // a table made on first use may have no file: none of its rows
    for (const TableDeclaration& table : source.tables()) {
        const std::string path = tablePathIn(folder, table.name);
        // Only a table made on first use is looked for; the others go straight to the reader, file
        // or no file.
        inFolder.push_back(!table.madeOnFirstUse || isThere(path));
        if (inFolder.back()) {
            tables.push_back(asDeclared(store::readTableFile(path), table, path));
        } else {
            // An empty table with the declared columns holds the place, so that index k still
            // means the same table here, in `inFolder` and in source.tables().
            tables.emplace_back();
            tables.back().schema = table.schema;
        }
    }
    // The pointers are taken only once `tables` is complete, as adding to the vector could move
    // its elements and leave them dangling.
    std::vector<const store::Table*> rows;
    for (const store::Table& table : tables)
        rows.push_back(&table);
    source.fillEmpty(rows);

    std::string said;
    for (std::size_t k = 0; k < tables.size(); ++k) {
        const std::string& name = source.tables()[k].name;
        if (!inFolder[k])
            continue;
        // Counted again by the database after fillEmpty has returned, so the line reported rests
        // on what is stored and not on what was sent.
        const std::size_t counted = source.rowCount(name);
        if (counted != tables[k].rows.size())
            throw store::StoreError(store::ErrorKind::WriteRefused, name,
                                    std::to_string(tables[k].rows.size()) + " rows copied but " +
                                        std::to_string(counted) + " counted in the database");
        said += countLine(name, tables[k].rows.size(), counted, "in the database");
    }
    return said;
}

std::string unloadDatabase(const std::string& url, const std::string& folder)
{
    PgTableSource source(url);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw store::StoreError(store::ErrorKind::WriteRefused, folder, "no such folder");
    // The tables that are written in any case can be checked before the database is read. Those
    // made on first use must wait until their rows are known, because an empty one is not written
    // and its file is no obstacle.
    for (const TableDeclaration& table : source.tables()) {
        if (!table.madeOnFirstUse)
            refuseWhenThere(tablePathIn(folder, table.name));
    }

    const std::vector<std::unique_ptr<store::Recordset>> read = source.readAll();
    // A table made on first use is written when it holds rows, as the program would have made it.
    const auto writesTable = [&](std::size_t k) {
        return !source.tables()[k].madeOnFirstUse || read[k]->storage().rowCount() > 0;
    };
    // Runs over all the tables before the first write, so a file in the way of the last table
    // stops the run before the first table is written.
    for (std::size_t k = 0; k < read.size(); ++k) {
        if (source.tables()[k].madeOnFirstUse && writesTable(k))
            refuseWhenThere(tablePathIn(folder, source.tables()[k].name));
    }
    std::vector<std::string> written;
    std::string said;
    try {
        for (std::size_t k = 0; k < read.size(); ++k) {
            if (!writesTable(k))
                continue;
            const std::string name = source.tables()[k].name;
            const std::string path = tablePathIn(folder, name);
            store::NewFileAccess access;
            // 0600 lets the owner alone read and write the file; 0644 lets everyone else read it
            // too.
            access.mode = store::isPrivateTableName(name + ".xml") ? 0600 : 0644;
            const store::ColumnTable& rows = read[k]->storage();
            store::writeFileAtomically(
                path, [&](const store::ByteSink& sink) { store::writeTable(rows, path, sink); }, access);
            // Noted before the file is read back, so that a failed reading or a wrong count
            // removes this file along with the earlier ones.
            written.push_back(path);
            const std::size_t counted = store::readColumnsFile(path).rowCount();
            if (counted != rows.rowCount())
                throw store::StoreError(store::ErrorKind::WriteRefused, path,
                                        std::to_string(rows.rowCount()) + " rows written but " +
                                            std::to_string(counted) + " read back");
            said += countLine(name, rows.rowCount(), counted, "read back from " + path);
        }
    } catch (...) {
        // The error code overload keeps a failed removal from throwing, so the other files are
        // still tried and the caller gets the first failure.
        for (const std::string& path : written)
            std::filesystem::remove(path, error);
        throw;
    }
    return said;
}

} // namespace database

#pragma once

// The tables of the register in a PostgreSQL database, in place of the table files.
//
// The five tables, the score trail and the subject locks are SQL tables of the same names and
// columns (DatabaseTables.h), made on first use. A read fills a recordset with the shipped file's
// declarations, rows in the order they were added, so the windows, the id rule and the writer
// see what a file would give them. A save is one transaction: it locks the table against other
// savers (readers go on), takes the ids of added rows by the id rule from the last row, writes
// the changes with every update and delete checked against the row's values as read (a row that
// is not there as read is a conflict, and nothing is written), and commits. A save with a
// whole-table check reads the whole table under the lock and applies the changes in memory
// first, for the check to see (a refusal writes nothing). A clash on the unique id (a writer that
// took no lock) is tried again on fresh rows, a few times. A lost server gives StoreError and
// rolls the transaction back; the next call connects again. A read of a large table goes in parts
// over several connections at once, all in one snapshot exported by the first
// (pg_export_snapshot), so that together they see the table as one statement would.

#include "database/CopyRows.h"
#include "database/DatabaseTables.h"
#include "database/PgConnection.h"
#include "database/ReadConnections.h"
#include "database/RowWrites.h"
#include "store/Recordset.h"
#include "store/TableChanges.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace database {

class PgTableSource : public store::TableSource {
public:
    // Throws StoreError(Unreadable) for an address that holds a password or cannot be read;
    // connects at the first call. `tables` are the tables the database holds.
    explicit PgTableSource(const std::string& url, std::vector<TableDeclaration> tables = registerTables());

    std::unique_ptr<store::Recordset> read(const std::string& table) override;
    store::SaveResult save(const std::string& table, const store::TableChanges& changes,
                           const store::WholeTableCheck& check) override;

    // For copying a program folder in and out (TableCopy.h).
    // Every table read in one snapshot, in the order of tables().
    std::vector<std::unique_ptr<store::Recordset>> readAll();
    // In one transaction with every table locked: refuses (StoreError(WriteRefused), nothing
    // written) when a table already holds rows; adds each table's rows in their order, then
    // counts them before committing. The tables are given in the order of tables().
    void fillEmpty(const std::vector<const store::Table*>& rows);
    // The rows of a table as the database counts them.
    std::size_t rowCount(const std::string& table);

    const std::vector<TableDeclaration>& tables() const { return m_tables; }
    // The database as messages may name it (no password).
    const std::string& shownAddress() const { return m_connection.shownAddress(); }

private:
    void makeSchema();
    const TableDeclaration& declared(const std::string& table) const;
    // COPY of the table's columns as a read asks for them; `rest` follows the FROM.
    std::string copyStatement(const TableDeclaration& table, const std::string& rest) const;
    static void copyPart(PgConnection& connection, const std::string& sql, CopyRows& part);
    // The whole table in one snapshot, in parts over several connections when it is large.
    std::vector<CopyRows> readInParts(const TableDeclaration& table);
    std::unique_ptr<store::Recordset> readRows(const TableDeclaration& table, bool lastOnly);
    // The changes written; the first row that is not there as read (a conflict), if any.
    std::optional<std::vector<store::Value>> writeChanges(const TableDeclaration& table,
                                                          const RowWrites& changes);
    store::SaveResult saveOnce(const TableDeclaration& table, const store::TableChanges& changes,
                               const store::WholeTableCheck& check);
    void insertRows(const TableDeclaration& table, const std::vector<std::vector<store::Value>>& rows);
    [[noreturn]] void fail(const std::string& table, const StatementError& error, bool writing) const;

    PgConnection m_connection;
    ReadConnections m_helpers; // of the reads in parts

    std::vector<TableDeclaration> m_tables;
    bool m_schemaMade = false;
};

} // namespace database

#pragma once

// The store object: opens a table of the program folder as a new recordset, through the source
// the tables come from (the table files beside the program unless the run chose another).

#include "store/Recordset.h"
#include "store/TableChanges.h"

#include <functional>
#include <memory>
#include <string>

namespace store {

class clsCurrentDb {
public:
    clsCurrentDb();
    ~clsCurrentDb();

    // A new recordset on its first row, read afresh from the source (by default from
    // AppPath() + table + ".xml"); no recordset (nullptr) when the table does not exist. Throws
    // StoreError when it exists but cannot be read as a table. What a file held as pending
    // changes comes as plain rows, so that the recordset's pending changes are the caller's own.
    std::unique_ptr<Recordset> OpenXMl(const std::string& table) const;

    // Where the tables come from and where saves of changes go; no source: the run's own (the
    // factory's, else FileTableSource).
    void setSource(std::unique_ptr<TableSource> source);
    TableSource& source() const;

private:
    std::unique_ptr<TableSource> m_source;
};

// Makes the source of every store object from now on, Db() made anew after CloseStore() too, so
// that where the run's tables are stays chosen for the whole run; a Db() that exists already
// takes a source from it at once. An empty factory: the table files.
using SourceFactory = std::function<std::unique_ptr<TableSource>()>;
void setSourceFactory(SourceFactory factory);

// The one shared store object, created on first use.
clsCurrentDb& Db();

// Releases Db; a later use creates a new one.
void CloseStore();

// AppPath() + table + ".xml". A name that is not one plain file name (empty, "..", or with
// "/", "\\" or ":") throws StoreError(Unreadable), so that no name leads out of the folder.
std::string tablePath(const std::string& table);

} // namespace store

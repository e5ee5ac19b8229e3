#pragma once

// The store object: opens a table file of the program folder as a new recordset.

#include "store/Recordset.h"

#include <memory>
#include <string>

namespace store {

class clsCurrentDb {
public:
    // A new recordset on its first row, read afresh from AppPath() + table + ".xml"; no
    // recordset (nullptr) when that file does not exist. Throws StoreError when the file
    // exists but cannot be read as a table.
    std::unique_ptr<Recordset> OpenXMl(const std::string& table) const;
};

// The one shared store object, created on first use.
clsCurrentDb& Db();

// Releases Db; a later use creates a new one.
void CloseStore();

// AppPath() + table + ".xml". A name that is not one plain file name (empty, "..", or with
// "/", "\\" or ":") throws StoreError(Unreadable), so that no name leads out of the folder.
std::string tablePath(const std::string& table);

} // namespace store

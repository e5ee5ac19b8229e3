#include "store/clsCurrentDb.h"

#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/StoreError.h"

#include <filesystem>
#include <system_error>

namespace store {

namespace {

std::unique_ptr<clsCurrentDb>& sharedDb()
{
    static std::unique_ptr<clsCurrentDb> db;
    return db;
}

// A table name is one file name: nothing in it may lead out of the program folder.
void requireTableName(const std::string& table)
{
    const bool refused = table.empty() || table == "." || table == ".." ||
                         table.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos;
    if (refused)
        throw StoreError(ErrorKind::Unreadable, table, "not a table name");
}

} // namespace

std::string tablePath(const std::string& table)
{
    requireTableName(table);
    return AppPath() + table + ".xml";
}

std::unique_ptr<Recordset> clsCurrentDb::OpenXMl(const std::string& table) const
{
    const std::string path = tablePath(table);
    std::error_code error;
    // A missing table is no error: the caller gets no recordset and decides.
    if (!std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())), error))
        return nullptr;
    return std::make_unique<Recordset>(readColumnsFile(path));
}

clsCurrentDb& Db()
{
    std::unique_ptr<clsCurrentDb>& db = sharedDb();
    if (!db)
        db = std::make_unique<clsCurrentDb>();
    return *db;
}

void CloseStore()
{
    sharedDb().reset();
}

} // namespace store

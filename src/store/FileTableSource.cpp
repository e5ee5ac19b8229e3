#include "store/FileTableSource.h"

#include "store/AdoXml.h"
#include "store/ApplyChanges.h"
#include "store/StoreError.h"
#include "store/TableLock.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <filesystem>
#include <system_error>

namespace store {

namespace {

bool fileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
}

std::unique_ptr<Recordset> readCommitted(const std::string& path)
{
    auto recordset = std::make_unique<Recordset>(readColumnsFile(path));
    recordset->updateBatch();
    return recordset;
}

std::unique_ptr<Recordset> emptyTable(const Schema& schema)
{
    Table table;
    table.schema = schema;
    return std::make_unique<Recordset>(table);
}

} // namespace

std::unique_ptr<Recordset> FileTableSource::read(const std::string& table)
{
    const std::string path = tablePath(table);
    // A missing table is no error: the caller gets no recordset and decides.
    if (!fileExists(path))
        return nullptr;
    return readCommitted(path);
}

SaveResult FileTableSource::save(const std::string& table, const TableChanges& changes,
                                 const WholeTableCheck& check)
{
    const std::string path = tablePath(table);
    // A table that went away is told, not made again from this run's copy.
    if (!changes.madeOnFirstUse && !fileExists(path))
        throw StoreError(ErrorKind::Unreadable, path, "the table file is missing");
    const TableLock lock(path);
    SaveResult result;
    // This read is the save's only one: what is missing, damaged or lacking a column the caller
    // needs is found here.
    const auto readNow = [&] {
        return changes.madeOnFirstUse && !fileExists(path) ? emptyTable(changes.schema) : readCommitted(path);
    };
    result.fresh = readNow();
    for (const std::string& column : changes.requiredColumns)
        result.fresh->fieldIndex(column); // throws UnknownColumn for a column the file lacks
    if (std::optional<std::vector<Value>> conflict = applyChanges(*result.fresh, changes)) {
        result.kind = SaveResult::Kind::Conflict;
        result.conflictRow = std::move(*conflict);
        return result;
    }
    if (check) {
        if (std::string refusal = check(*result.fresh); !refusal.empty()) {
            result.kind = SaveResult::Kind::Refused;
            result.refusal = std::move(refusal);
            result.fresh = readNow(); // the table without the changes, as it stands
            return result;
        }
    }
    if (changes.empty())
        return result;
    if (!changes.keepPending)
        result.fresh->updateBatch();
    result.backup = SaveXml(*result.fresh, table);
    result.fresh->updateBatch();
    result.fresh->moveFirst();
    return result;
}

} // namespace store

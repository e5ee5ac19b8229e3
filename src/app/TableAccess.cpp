#include "app/TableAccess.h"

#include "app/FormServices.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <set>

namespace app {

namespace {

// The table read afresh with the columns it needs; nullptr when it has no file. Throws
// StoreError for a file that cannot be read or lacks a column.
std::unique_ptr<store::Recordset> openWithColumns(const std::string& table,
                                                  std::initializer_list<std::string_view> requiredColumns)
{
    std::unique_ptr<store::Recordset> recordset = store::Db().OpenXMl(table);
    if (recordset) {
        for (const std::string_view column : requiredColumns)
            recordset->fieldIndex(column); // throws UnknownColumn for a column the file lacks
    }
    return recordset;
}

} // namespace

std::unique_ptr<store::Recordset> openTableOrExplain(const std::string& table,
                                                     std::initializer_list<std::string_view> requiredColumns)
{
    try {
        std::unique_ptr<store::Recordset> recordset = openWithColumns(table, requiredColumns);
        if (!recordset)
            ShowMsg(tableMissingMessage(table), MsgInformation);
        return recordset;
    } catch (const store::StoreError& error) {
        ShowMsg(tableProblemMessage(table, error), MsgInformation);
        return nullptr;
    }
}

std::unique_ptr<store::Recordset> openTableQuietly(const std::string& table,
                                                   std::initializer_list<std::string_view> requiredColumns)
{
    try {
        return openWithColumns(table, requiredColumns);
    } catch (const store::StoreError&) {
        return nullptr;
    }
}

void tellBackupNotKept(const std::string& table, const store::BackupOutcome& outcome)
{
    // Once per run and table: a folder in the way stays in the way, and every save would say so.
    static std::set<std::string> toldNoBackup;
    if (!outcome.problem.empty() && toldNoBackup.insert(table).second)
        ShowMsg(QStringLiteral("表已保存,但无法保留备份: %1").arg(QString::fromStdString(outcome.problem)),
                MsgInformation);
}

bool saveTableOrExplain(const store::Recordset& recordset, const std::string& table)
{
    try {
        tellBackupNotKept(table, store::SaveXml(recordset, table));
        return true;
    } catch (const store::StoreError& error) {
        ShowMsg(tableProblemMessage(table, error), MsgInformation);
        return false;
    }
}

SavedChanges saveChangesOrExplain(const store::Recordset& recordset, const std::string& table,
                                  const store::WholeTableCheck& check,
                                  std::initializer_list<std::string_view> requiredColumns)
{
    store::TableChanges changes = store::pendingChanges(recordset);
    changes.requiredColumns.assign(requiredColumns.begin(), requiredColumns.end());
    return saveChangesOrExplain(changes, table, check);
}

SavedChanges saveChangesOrExplain(const store::TableChanges& changes, const std::string& table,
                                  const store::WholeTableCheck& check)
{
    SavedChanges outcome;
    store::SaveResult result;
    try {
        result = store::Db().source().save(table, changes, check);
    } catch (const store::StoreError& error) {
        // Told as at opening: a table that went away, one that cannot be read, a column missing.
        ShowMsg(tableUnusableMessage(table, error), MsgInformation);
        return outcome;
    }
    outcome.fresh = std::move(result.fresh);
    switch (result.kind) {
    case store::SaveResult::Kind::Saved:
        outcome.outcome = SavedChanges::Outcome::Saved;
        tellBackupNotKept(table, result.backup);
        break;
    case store::SaveResult::Kind::Conflict:
        outcome.outcome = SavedChanges::Outcome::Conflict;
        ShowMsg(conflictMessage(changes.schema, result.conflictRow), MsgInformation);
        break;
    case store::SaveResult::Kind::Refused:
        outcome.outcome = SavedChanges::Outcome::Refused;
        ShowMsg(QString::fromStdString(result.refusal), MsgInformation);
        break;
    }
    return outcome;
}

} // namespace app

#include "app/ImportApply.h"

#include "app/ScoreRules.h"
#include "app/TableMessages.h"
#include "store/AtomicFile.h"
#include "store/Recordset.h"
#include "store/ScoreSave.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <QStringList>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace app {

namespace {

// The bytes a table file holds now, so that it can be put back; none for a file not there.
std::optional<std::string> fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return bytes;
}

// Puts a list back as it was before the import wrote it, and takes away the backup that write
// kept, which holds those very bytes.
QString putBack(const std::string& path, const std::string& bytes, const store::BackupOutcome& written)
{
    try {
        store::writeFileAtomically(path, bytes);
    } catch (const store::StoreError& error) {
        return QString::fromStdString(error.problem());
    }
    std::error_code ignored;
    if (!written.backup.empty())
        std::filesystem::remove(written.backup, ignored);
    return {};
}

// What the import changed in the score table it read: the plan keeps the rows it read in their
// places (changed or not, a 学号 column perhaps added) and appends its new rows after them.
store::TableChanges changesFrom(const store::Table& asRead, const store::Table& planned)
{
    store::TableChanges changes;
    changes.schema = planned.schema;
    const std::size_t columns = planned.schema.columns.size();
    for (std::size_t row = 0; row < planned.rows.size(); ++row) {
        const std::vector<store::Value>& now = planned.rows[row].values;
        if (row >= asRead.rows.size()) {
            changes.added.push_back(now);
            continue;
        }
        std::vector<store::Value> original = asRead.rows[row].values;
        original.resize(columns);
        if (original != now)
            changes.changed.push_back({std::move(original), now});
    }
    return changes;
}

ImportOutcome refused(const QString& why)
{
    ImportOutcome outcome;
    outcome.refusal = why;
    return outcome;
}

} // namespace

ImportOutcome applyImport(const ImportPlan& plan, const std::string& user, const store::DateTime& when)
{
    if (plan.refused())
        return refused(plan.refusal);
    if (plan.blockedByErrors())
        return refused(errorsLeftMessage(plan));

    ImportOutcome outcome;
    outcome.added = plan.added;
    outcome.updated = plan.updated;
    outcome.leftOut = plan.skipped + plan.errors;

    // The list first: the rows name what it gains.
    std::optional<std::string> listBefore;
    store::BackupOutcome listWritten;
    const PlannedTable* list = plan.reference && plan.reference->changed ? &*plan.reference : nullptr;
    const std::string listPath = list ? store::tablePath(list->name) : std::string();
    try {
        if (list) {
            listBefore = fileBytes(listPath);
            if (!listBefore)
                return refused(tableMissingMessage(list->name));
            listWritten = store::writeTableFileKeepingBackup(list->rows, listPath);
            outcome.backups.emplace_back(list->name, listWritten);
        }
    } catch (const store::StoreError& error) {
        ImportOutcome failed = refused(tableProblemMessage(list->name, error));
        failed.writeError.emplace(list->name, error);
        return failed;
    }

    const auto undoList = [&](ImportOutcome& failed) {
        if (list)
            failed.restoreProblem = putBack(listPath, *listBefore, listWritten);
        return failed;
    };
    if (!plan.target.changed) {
        outcome.written = true;
        return outcome;
    }
    try {
        if (plan.scoresAsRead) {
            // Applied onto the score table as it stands: scores other runs saved meanwhile stay.
            const store::TableChanges changes = changesFrom(*plan.scoresAsRead, plan.target.rows);
            const store::ScoreSaveOutcome saved = store::saveScoresKeepingHistory(changes, user, when);
            if (saved.conflictRow || !saved.lockedSubjects.empty()) {
                ImportOutcome failed =
                    refused(saved.conflictRow ? conflictMessage(changes.schema, *saved.conflictRow)
                                              : scoreLockedMessage());
                return undoList(failed);
            }
            outcome.backups.emplace_back(plan.target.name, saved.scoresBackup);
            outcome.historyError = saved.historyError;
        } else {
            // Saved as a recordset of it, the way every window saves a table.
            outcome.backups.emplace_back(
                plan.target.name, store::SaveXml(store::Recordset(plan.target.rows), plan.target.name));
        }
    } catch (const store::StoreError& error) {
        // The score save names the lock table when that is what could not be read.
        const std::string table = error.file().find(store::locktable::Table) != std::string::npos
                                      ? store::locktable::Table
                                      : plan.target.name;
        ImportOutcome failed = refused(tableProblemMessage(table, error));
        failed.writeError.emplace(table, error);
        return undoList(failed);
    }
    outcome.written = true;
    return outcome;
}

QString errorsLeftMessage(const ImportPlan& plan)
{
    return QStringLiteral("还有 %1 条数据有错误,没有导入任何数据。请改正文件,或选择跳过有错误的行。")
        .arg(plan.errors);
}

QString importedMessage(const ImportOutcome& outcome)
{
    return QStringLiteral("导入完成: 新增 %1 行, 更新 %2 行, 未导入 %3 行。")
        .arg(outcome.added)
        .arg(outcome.updated)
        .arg(outcome.leftOut);
}

} // namespace app

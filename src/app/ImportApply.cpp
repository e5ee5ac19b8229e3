#include "app/ImportApply.h"

#include "app/ReferenceRules.h"
#include "app/ScoreRules.h"
#include "app/StudentRules.h"
#include "app/TableMessages.h"
#include "store/Recordset.h"
#include "store/ScoreSave.h"
#include "store/TableChanges.h"
#include "store/clsCurrentDb.h"

#include <QStringList>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace app {

namespace {

// What the import changed in the score table it read: the plan keeps the rows it read in their
// places (changed or not, a 学号 column perhaps added) and appends its new rows after them, which
// LentRows adds.
store::TableChanges changesFrom(const store::Table& asRead, const store::Table& planned)
{
    store::TableChanges changes;
    changes.schema = planned.schema;
    const std::size_t columns = planned.schema.columns.size();
    for (std::size_t row = 0; row < planned.rows.size(); ++row) {
        if (row >= asRead.rows.size())
            break; // the new rows: lent to the save (LentRows)
        const std::vector<store::Value>& now = planned.rows[row].values;
        std::vector<store::Value> original = asRead.rows[row].values;
        original.resize(columns);
        if (original != now)
            changes.changed.push_back({std::move(original), now});
    }
    return changes;
}

// What the import changes in a table it planned: the rows as read that it changed (and, for a
// list, its new rows in their order; a target's are lent by LentRows).
store::TableChanges changesOf(const PlannedTable& planned, bool withAddedRows)
{
    store::TableChanges changes;
    changes.schema = planned.rows.schema;
    for (const auto& [row, original] : planned.originals) {
        const std::vector<store::Value>& now = planned.rows.rows[row].values;
        if (original != now)
            changes.changed.push_back({original, now});
    }
    for (std::size_t row = planned.readRows; withAddedRows && row < planned.rows.rows.size(); ++row)
        changes.added.push_back(planned.rows.rows[row].values);
    return changes;
}

// The plan's new rows, moved into the changes of a save and moved back once the save is done,
// so that a large import holds them once and not twice. The plan gets them back as they were
// saved (with the ids of classes another run made meanwhile).
class LentRows {
public:
    LentRows(std::vector<store::Row>& rows, std::size_t first, store::TableChanges& changes)
        : m_rows(rows), m_first(first), m_added(changes.added)
    {
        m_added.reserve(rows.size() - first);
        for (std::size_t row = first; row < rows.size(); ++row)
            m_added.push_back(std::move(rows[row].values));
    }
    ~LentRows()
    {
        for (std::size_t k = 0; k < m_added.size(); ++k)
            m_rows[m_first + k].values = std::move(m_added[k]);
    }
    LentRows(const LentRows&) = delete;
    LentRows& operator=(const LentRows&) = delete;

private:
    std::vector<store::Row>& m_rows;
    std::size_t m_first;
    std::vector<std::vector<store::Value>>& m_added;
};

std::size_t addedRows(const PlannedTable& planned)
{
    return planned.rows.rows.size() - planned.readRows;
}

using RowKey = std::function<std::optional<std::string>(const store::Column&, const store::Value&)>;

// The import's whole-table check, made again on the table as it stands with the changes: none
// of the rows it adds (the last `added` rows there) holds a key in `column` that another row
// holds, such as a 学号 or a name that another run saved since the plan was made.
store::WholeTableCheck addedHeldOnce(const std::string& column, std::size_t added, RowKey key,
                                     std::function<QString(const QString&)> message)
{
    return
        [column, added, key = std::move(key), message = std::move(message)](const store::Recordset& merged) {
            const int index = merged.fieldIndex(column);
            const store::Column& declared = merged.column(index);
            const store::ColumnTable& rows = merged.storage();
            const store::ColumnValues& keys = rows.column(std::size_t(index));
            // A column of texts is its own key: the keys are looked at where they stand.
            const bool texts = keys.storage() == store::ColumnValues::Storage::Text ||
                               keys.storage() == store::ColumnValues::Storage::Codes;
            std::deque<std::string> made;
            std::unordered_set<std::string_view> held;
            held.reserve(rows.rowCount());
            const std::size_t firstAdded = rows.rowCount() - std::min(added, rows.rowCount());
            for (std::size_t row = 0; row < rows.rowCount(); ++row) {
                if (keys.isNull(row))
                    continue;
                std::string_view found;
                if (texts) {
                    found = keys.text(row);
                } else if (std::optional<std::string> text = key(declared, keys.value(row))) {
                    found = made.emplace_back(std::move(*text));
                } else {
                    continue;
                }
                if (!held.insert(found).second && row >= firstAdded)
                    return message(QString::fromUtf8(found.data(), qsizetype(found.size()))).toStdString();
            }
            return std::string();
        };
}

const NameList& nameListOf(const std::string& table)
{
    return table == classNames().table ? classNames() : subjectNames();
}

store::WholeTableCheck namesHeldOnce(const PlannedTable& list)
{
    const NameList& names = nameListOf(list.name);
    const QString duplicate = names.duplicateMessage;
    return addedHeldOnce(
        names.nameColumn, addedRows(list),
        [](const store::Column& column, const store::Value& value) { return listedName(column, value); },
        [duplicate](const QString&) { return duplicate; });
}

store::WholeTableCheck checkOf(const ImportPlan& plan)
{
    if (plan.kind != ImportKind::Students)
        return namesHeldOnce(plan.target);
    return addedHeldOnce(
        "学号", addedRows(plan.target),
        [](const store::Column&, const store::Value& value) { return comparedText(value); },
        duplicateNewNumberMessage);
}

// The message for a save that wrote nothing because of another run: the row in conflict, or
// the check's refusal.
QString notSavedMessage(const store::TableChanges& changes, const store::SaveResult& saved)
{
    return saved.kind == store::SaveResult::Kind::Conflict
               ? conflictMessage(changes.schema, saved.conflictRow)
               : QString::fromStdString(saved.refusal);
}

// The classes the import made took their ids on the list as it stood (another run may have
// added a class since the plan): the students the plan put into them follow.
void followNewClassIds(store::TableChanges& students, const PlannedTable& classes,
                       const store::Recordset& saved)
{
    const int classId = students.schema.indexOf("ClassID");
    const int listId = classes.rows.schema.indexOf("id");
    const int savedId = saved.schema().indexOf("id");
    if (classId < 0 || listId < 0 || savedId < 0)
        return;
    const std::size_t made = addedRows(classes);
    std::unordered_map<std::string, store::Value> taken;
    for (std::size_t k = 0; k < made; ++k) {
        const store::Value& planned = classes.rows.rows[classes.readRows + k].values[std::size_t(listId)];
        const store::Value actual = saved.valueAt(saved.recordCount() - int(made) + int(k), savedId);
        if (planned != actual)
            taken.emplace(planned.toText(),
                          students.schema.columns[std::size_t(classId)].convertForAssignment(
                              store::Value::text(actual.toText())));
    }
    if (taken.empty())
        return;
    const auto follow = [&](std::vector<store::Value>& row) {
        store::Value& value = row[std::size_t(classId)];
        if (value.isNull())
            return;
        if (const auto found = taken.find(value.toText()); found != taken.end())
            value = found->second;
    };
    for (std::vector<store::Value>& row : students.added)
        follow(row);
    for (store::ChangedRow& row : students.changed)
        follow(row.current);
}

void removeBackup(const store::BackupOutcome& written)
{
    std::error_code ignored;
    if (!written.backup.empty())
        std::filesystem::remove(
            std::filesystem::path(std::u8string(written.backup.begin(), written.backup.end())), ignored);
}

// Takes the rows the import added to a list away again, from the list as it stands, and the
// backups those two saves kept, which hold the list as it was and the import's version of it.
QString takeBack(const PlannedTable& list, const store::Recordset& saved, const store::BackupOutcome& written)
{
    store::TableChanges changes;
    changes.schema = saved.schema();
    const std::size_t made = addedRows(list);
    const int rows = saved.recordCount();
    for (int row = rows - int(made); row < rows; ++row) {
        std::vector<store::Value> values;
        for (int column = 0; column < saved.fieldCount(); ++column)
            values.push_back(saved.valueAt(row, column));
        changes.deleted.push_back(std::move(values));
    }
    try {
        const store::SaveResult undone = store::Db().source().save(list.name, changes, {});
        if (undone.kind != store::SaveResult::Kind::Saved)
            return notSavedMessage(changes, undone);
        removeBackup(written);
        removeBackup(undone.backup);
    } catch (const store::StoreError& error) {
        return QString::fromStdString(error.problem());
    }
    return {};
}

ImportOutcome refused(const QString& why)
{
    ImportOutcome outcome;
    outcome.refusal = why;
    return outcome;
}

ImportOutcome failedWriting(const std::string& table, const store::StoreError& error)
{
    ImportOutcome failed = refused(tableUnusableMessage(table, error));
    failed.writeError.emplace(table, error);
    return failed;
}

} // namespace

ImportOutcome applyImport(ImportPlan& plan, const std::string& user, const store::DateTime& when)
{
    if (plan.refused())
        return refused(plan.refusal);
    if (plan.blockedByErrors())
        return refused(errorsLeftMessage(plan));

    ImportOutcome outcome;
    outcome.added = plan.added;
    outcome.updated = plan.updated;
    outcome.leftOut = plan.skipped + plan.errors;

    // Every table gets only what the import changes, applied onto the table as it stands
    // through Db's source, with the import's whole-table checks made again there: rows other
    // runs saved since the plan was made stay. The list first: the rows name what it gains.
    const PlannedTable* list = plan.reference && plan.reference->changed ? &*plan.reference : nullptr;
    std::unique_ptr<store::Recordset> listSaved;
    store::BackupOutcome listWritten;
    if (list) {
        const store::TableChanges changes = changesOf(*list, true);
        try {
            store::SaveResult saved = store::Db().source().save(list->name, changes, namesHeldOnce(*list));
            if (saved.kind != store::SaveResult::Kind::Saved)
                return refused(notSavedMessage(changes, saved));
            listWritten = saved.backup;
            listSaved = std::move(saved.fresh);
        } catch (const store::StoreError& error) {
            return failedWriting(list->name, error);
        }
        outcome.backups.emplace_back(list->name, listWritten);
    }

    const auto undoList = [&](ImportOutcome failed) {
        if (list)
            failed.restoreProblem = takeBack(*list, *listSaved, listWritten);
        return failed;
    };
    if (!plan.target.changed) {
        outcome.written = true;
        return outcome;
    }
    try {
        if (plan.scoresAsRead) {
            // Through the score save, which refuses a locked subject and keeps the trail.
            store::TableChanges changes = changesFrom(*plan.scoresAsRead, plan.target.rows);
            const LentRows lent(plan.target.rows.rows, plan.scoresAsRead->rows.size(), changes);
            const store::ScoreSaveOutcome saved = store::saveScoresKeepingHistory(changes, user, when);
            if (saved.conflictRow || !saved.lockedSubjects.empty()) {
                return undoList(refused(saved.conflictRow
                                            ? conflictMessage(changes.schema, *saved.conflictRow)
                                            : scoreLockedMessage()));
            }
            outcome.backups.emplace_back(plan.target.name, saved.scoresBackup);
            outcome.historyError = saved.historyError;
        } else {
            store::TableChanges changes = changesOf(plan.target, false);
            const LentRows lent(plan.target.rows.rows, plan.target.readRows, changes);
            if (listSaved)
                followNewClassIds(changes, *list, *listSaved);
            const store::SaveResult saved =
                store::Db().source().save(plan.target.name, changes, checkOf(plan));
            if (saved.kind != store::SaveResult::Kind::Saved)
                return undoList(refused(notSavedMessage(changes, saved)));
            outcome.backups.emplace_back(plan.target.name, saved.backup);
        }
    } catch (const store::StoreError& error) {
        // The score save names the lock table when that is what could not be read.
        const std::string table = error.file().find(store::locktable::Table) != std::string::npos
                                      ? store::locktable::Table
                                      : plan.target.name;
        return undoList(failedWriting(table, error));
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

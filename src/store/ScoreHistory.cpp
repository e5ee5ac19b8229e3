/*
 * Compares two versions of the score table, appends the differences to the history table and reads
 * that table back. changesBetween does the comparing: scoreChanges hands it two whole tables,
 * pendingScoreChanges two small ones built from a recordset's pending rows, with a list that maps
 * them back to their real positions. Both sides are compared as display text from fieldText, so a
 * difference that the text doesn't show is no change. appendScoreHistory turns the resulting list
 * into rows and leaves storing them to the run's table source; readScoreHistory walks the stored
 * rows backwards. Nothing is kept here between calls.
 */
#include "store/ScoreHistory.h"

#include "store/FieldText.h"
#include "store/Recordset.h"
#include "store/ScoreTables.h"
#include "store/StoreError.h"
#include "store/TableChanges.h"
#include "store/clsCurrentDb.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <unordered_map>

namespace store {

namespace {

// Turns a missing column into an exception, so that callers can use the index without testing for
// -1.
int requiredColumn(const Table& table, const std::string& name)
{
    const int index = table.schema.indexOf(name);
    if (index < 0)
        throw StoreError(ErrorKind::UnknownColumn, std::string(), "the table has no column " + name);
    return index;
}

// Where a version of tblExam keeps what a change is made of; id and 学号 may be missing.
struct ScoreColumns {
    // Looks the columns up once per table, since two versions may hold them in different places.
    // Only a reference to the table is kept, so the table has to outlive this object.
    explicit ScoreColumns(const Table& table)
        : table(table), id(table.schema.indexOf(examtable::Id)),
          subject(requiredColumn(table, examtable::Subject)),
          student(requiredColumn(table, examtable::Student)), score(requiredColumn(table, examtable::Score)),
          number(table.schema.indexOf(examtable::StudentNumber))
    {
    }

    std::string text(const Row& row, int column) const
    {
        // The test for a negative index comes first, because -1 cast to size_t would become a huge
        // number. A missing column and a row too short to reach it both read as empty text.
        if (column < 0 || std::size_t(column) >= row.values.size())
            return {};
        return fieldText(table.schema.columns[std::size_t(column)], row.values[std::size_t(column)]);
    }
    ScoreOwner owner(const Row& row) const
    {
        return {text(row, subject), text(row, student), text(row, number)};
    }
    std::optional<std::string> scoreOf(const Row& row) const
    {
        // Keeps a null score apart from one with text: null gives no score at all, which
        // changesBetween treats as nothing to record on that side. The column index needs no test
        // for -1, as the constructor has thrown by then.
        if (std::size_t(score) >= row.values.size() || row.values[std::size_t(score)].isNull())
            return std::nullopt;
        return text(row, score);
    }
    Value idOf(const Row& row) const
    {
        return id >= 0 && std::size_t(id) < row.values.size() ? row.values[std::size_t(id)] : Value();
    }
    // Rows without an id pair with each other, as rows of one id do.
    std::string pairingKey(const Row& row) const
    {
        const Value rowId = idOf(row);
        // The leading "#" keeps the two kinds of key apart: id 7 gives "#7", which can never equal
        // the single zero character of a row without an id.
        return rowId.isNull() ? std::string(1, '\0') : "#" + text(row, id);
    }

    const Table& table;
    int id;
    int subject;
    int student;
    int score;
    int number;
};

// A field of the row at `row` in file order, as the trail shows it.
std::string columnText(const Recordset& rows, std::size_t row, int column)
{
    if (column < 0)
        return {};
    return fieldText(rows.column(column), rows.storage().value(row, std::size_t(column)));
}

// Unlike columnText, this keeps a null value distinct from a text, and it takes no negative
// column: the index has to come from a look-up that found the column.
std::optional<std::string> optionalText(const Recordset& rows, std::size_t row, int column)
{
    const Value value = rows.storage().value(row, std::size_t(column));
    if (value.isNull())
        return std::nullopt;
    return fieldText(rows.column(column), value);
}

// The value as the column holds it; none where it cannot (a score row's id that is no whole
// number): the trail keeps the rest of the change rather than refuse it.
Value heldOrNull(const Column& column, const Value& value)
{
    try {
        return column.convert(value);
    } catch (const StoreError&) {
        return Value();
    }
}

Value textOrNull(const std::optional<std::string>& text)
{
    return text ? Value::text(*text) : Value();
}

} // namespace

// Takes a visible row, not a position in file order as columnText does. Only the student number
// may be missing and then reads as empty text.
ScoreOwner scoreOwnerAt(const Recordset& scores, int visibleRow)
{
    const int number = scores.schema().indexOf(examtable::StudentNumber);
    const auto text = [&](int column) {
        return column < 0 ? std::string()
                          : fieldText(scores.column(column), scores.valueAt(visibleRow, column));
    };
    return {text(scores.fieldIndex(examtable::Subject)), text(scores.fieldIndex(examtable::Student)),
            text(number)};
}

std::optional<std::string> scoreTextAt(const Recordset& scores, int visibleRow)
{
    const int score = scores.fieldIndex(examtable::Score);
    const Value& value = scores.valueAt(visibleRow, score);
    if (value.isNull())
        return std::nullopt;
    return fieldText(scores.column(score), value);
}

namespace {

// scoreChanges, with each row of `after` standing at places[row] of the newer table (its own
// index when there are no places).
std::vector<ScoreChange> changesBetween(const Table& before, const Table& after,
                                        const std::vector<int>* places)
{
    const ScoreColumns old(before);
    const ScoreColumns now(after);

    // Lists the older rows of each key in file order, so that rows sharing an id can be paired
    // first with first, second with second.
    std::unordered_map<std::string, std::vector<std::size_t>> beforeRowsByKey;
    for (std::size_t row = 0; row < before.rows.size(); ++row)
        beforeRowsByKey[old.pairingKey(before.rows[row])].push_back(row);
    std::unordered_map<std::string, std::size_t> pairedSoFar;
    // Marks the older rows that found a partner; those left unmarked at the end are the deleted
    // ones.
    std::vector<bool> paired(before.rows.size(), false);

    std::vector<ScoreChange> changes;
    for (std::size_t row = 0; row < after.rows.size(); ++row) {
        const Row& newer = after.rows[row];
        const int place = places ? (*places)[row] : int(row);
        const ScoreOwner owner = now.owner(newer);
        const std::optional<std::string> score = now.scoreOf(newer);
        const std::string key = now.pairingKey(newer);
        const std::vector<std::size_t>& candidates = beforeRowsByKey[key];
        // Counts how often this key has come up in the newer table. If id 7 stands in older rows 2
        // and 5 and three times in the newer table, the occurrences 0 and 1 take rows 2 and 5, and
        // occurrence 2 finds no candidate and counts as a new row.
        const std::size_t occurrence = pairedSoFar[key]++;
        if (occurrence >= candidates.size()) {
            // A new row without a score is no score change, so it leaves no entry.
            if (score)
                changes.push_back({now.idOf(newer), owner, std::nullopt, score, place});
            continue;
        }
        const Row& older = before.rows[candidates[occurrence]];
        paired[candidates[occurrence]] = true;
        const ScoreOwner oldOwner = old.owner(older);
        const std::optional<std::string> oldScore = old.scoreOf(older);
        if (oldOwner == owner) {
            // Having no score compares as different from any text, so a first score on an existing
            // row is recorded with no old score, and a cleared one with no new score.
            if (oldScore != score)
                changes.push_back({now.idOf(newer), owner, oldScore, score, place});
            continue;
        }
        // The owner differs, so this is recorded even when the score stayed the same: "85" moved
        // from one student to another gives an entry "85" to none for the first and none to "85"
        // for the second.
        if (oldScore)
            changes.push_back({old.idOf(older), oldOwner, oldScore, std::nullopt, -1});
        if (score)
            changes.push_back({now.idOf(newer), owner, std::nullopt, score, place});
    }
    for (std::size_t row = 0; row < before.rows.size(); ++row) {
        if (paired[row])
            continue;
        if (const std::optional<std::string> oldScore = old.scoreOf(before.rows[row]))
            changes.push_back(
                {old.idOf(before.rows[row]), old.owner(before.rows[row]), oldScore, std::nullopt, -1});
    }
    return changes;
}

} // namespace

std::vector<ScoreChange> scoreChanges(const Table& before, const Table& after)
{
    return changesBetween(before, after, nullptr);
}

std::vector<ScoreChange> pendingScoreChanges(const Recordset& scores)
{
    // Only the rows with a pending state can differ: every other row pairs with itself.
    const ColumnTable& rows = scores.storage();
    // Both small tables take the same schema, and their rows need the same order as in the full
    // tables, because changesBetween pairs equal ids by occurrence.
    Table before;
    Table after;
    before.schema = after.schema = scores.schema();
    std::vector<int> places;
    std::vector<std::pair<std::size_t, const PendingRow*>> pending;
    pending.reserve(rows.pendingRows().size());
    for (const auto& [row, state] : rows.pendingRows())
        pending.emplace_back(row, &state);
    std::sort(pending.begin(), pending.end()); // file order, as the changes are told
    for (const auto& [row, state] : pending) {
        if (state->status == RowStatus::Unmodified)
            continue;
        // A modified row goes into both tables, its original values here and its present ones
        // below. An inserted row goes into the newer table alone and so comes out as a new score.
        if (state->status == RowStatus::Modified)
            before.rows.emplace_back(state->change ? state->change->original : rows.rowValues(row));
        after.rows.emplace_back(rows.rowValues(row));
        // Runs parallel to after.rows: with pending rows 3 and 40, places is {3, 40}, and a change
        // found in the second small row is reported at 40.
        places.push_back(int(row));
    }
    // A deleted row can still pair with an inserted one of the same id; with the same owner, the
    // two then come out as one correction, or as nothing if the score is equal.
    for (const std::vector<Value>& deleted : rows.deletedRows)
        before.rows.emplace_back(deleted);
    return changesBetween(before, after, &places);
}

bool isHistoryOf(const HistoryEntry& entry, const ScoreOwner& owner)
{
    if (entry.owner.subject != owner.subject)
        return false;
    // An entry with a student number matches on that number alone: a renamed student still
    // matches, while a namesake with another number, or with none, does not. An entry without one
    // falls back to the name, whatever number the owner has.
    if (!entry.owner.studentNumber.empty())
        return entry.owner.studentNumber == owner.studentNumber;
    return entry.owner.student == owner.student;
}

std::vector<HistoryEntry> readScoreHistory(const std::function<bool(const HistoryEntry&)>& keep)
{
    namespace h = historytable;
    const std::unique_ptr<Recordset> trail = Db().OpenXMl(h::Table);
    if (!trail)
        return {};
    const int id = trail->fieldIndex(h::Id);
    const int scoreId = trail->fieldIndex(h::ScoreId);
    const int subject = trail->fieldIndex(h::Subject);
    const int student = trail->fieldIndex(h::Student);
    const int oldScore = trail->fieldIndex(h::OldScore);
    const int newScore = trail->fieldIndex(h::NewScore);
    const int user = trail->fieldIndex(h::User);
    const int time = trail->fieldIndex(h::Time);
    // Looked up with indexOf, since this column may be missing; the resulting -1 makes columnText
    // give empty text.
    const int number = trail->schema().indexOf(h::StudentNumber);

    std::vector<HistoryEntry> entries;
    // Appended in the order the changes were made: the last row is the newest.
    for (std::size_t row = trail->storage().rowCount(); row-- > 0;) {
        HistoryEntry entry{columnText(*trail, row, id),
                           columnText(*trail, row, scoreId),
                           {columnText(*trail, row, subject), columnText(*trail, row, student),
                            columnText(*trail, row, number)},
                           optionalText(*trail, row, oldScore),
                           optionalText(*trail, row, newScore),
                           columnText(*trail, row, user),
                           columnText(*trail, row, time)};
        // An empty function keeps every entry. The filter sees the entry before it is moved into
        // the result.
        if (!keep || keep(entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

BackupOutcome appendScoreHistory(const std::vector<ScoreChange>& changes, const std::string& user,
                                 const DateTime& when)
{
    namespace h = historytable;
    if (changes.empty())
        return {};
    // Only the new rows go to the source, which adds them to the trail as it stands then and
    // numbers them by the id rule there: rows another run appended meanwhile stay.
    TableChanges added;
    added.schema = newHistoryTable().schema;
    added.madeOnFirstUse = true;
    added.requiredColumns = {h::Id,       h::ScoreId,  h::Subject, h::Student,
                             h::OldScore, h::NewScore, h::User,    h::Time};
    const Schema& schema = added.schema;
    // Stands in the same order as the values array in the loop below, which is matched to it by
    // position: a column added to one has to be added to the other at the same place.
    const std::vector<int> columns{schema.indexOf(h::Id),       schema.indexOf(h::ScoreId),
                                   schema.indexOf(h::Subject),  schema.indexOf(h::Student),
                                   schema.indexOf(h::OldScore), schema.indexOf(h::NewScore),
                                   schema.indexOf(h::User),     schema.indexOf(h::Time)};
    const int number = schema.indexOf(h::StudentNumber);
    // Taken once, so that all rows of one call carry the same time.
    const Value time = Value::dateTime(when);
    for (const ScoreChange& change : changes) {
        std::vector<Value> row(schema.columns.size());
        const Value values[] = {Value(), // the source gives the id
                                change.scoreId,
                                Value::text(change.owner.subject),
                                Value::text(change.owner.student),
                                textOrNull(change.oldScore),
                                textOrNull(change.newScore),
                                Value::text(user),
                                time};
        // Starts at 1 to leave the id null for the source to fill in.
        for (std::size_t k = 1; k < columns.size(); ++k) {
            const Column& column = schema.columns[std::size_t(columns[k])];
            // Only the score row's id may fail to convert and become null; a failure in another
            // column throws before anything is saved.
            row[std::size_t(columns[k])] = k == 1 ? heldOrNull(column, values[k]) : column.convert(values[k]);
        }
        // Without a student number the field stays null, which reads back as empty text and makes
        // isHistoryOf go by name.
        if (!change.owner.studentNumber.empty())
            row[std::size_t(number)] =
                schema.columns[std::size_t(number)].convert(Value::text(change.owner.studentNumber));
        added.added.push_back(std::move(row));
    }
    return Db().source().save(h::Table, added, {}).backup;
}

// The C library counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
// January 2024. A leap second, reported as 60, is held at 59 to stay within the ordinary range of
// seconds.
DateTime localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return DateTime{local.tm_year + 1900,
                    local.tm_mon + 1,
                    local.tm_mday,
                    local.tm_hour,
                    local.tm_min,
                    local.tm_sec > 59 ? 59 : local.tm_sec,
                    0,
                    0};
}

} // namespace store

#pragma once

// What an import of a sheet would do, worked out in full before anything is written: every
// data row of the sheet with its status (新增, 更新, 跳过, or the error that stops it), the
// tables as they would be stored, and the counts. The checks are the entry windows' own, in
// their order and with their messages (StudentRules, ReferenceRules, ScoreRules), and the
// import's: a 学号 or a score repeated inside the file, a 学号 that tblStudent has already
// (skipped, or updated when the clerk chose to), a class, subject or student that no table
// has (a class or subject made when the clerk chose to; a student never), a score that is no
// number, and a name that two students share for a score found by name.
//
// planImport reads the tables afresh and plans; applyImport (ImportApply.h) writes what the
// plan holds. Neither shows anything: the window and the table tool tell the user.

#include "app/ImportKind.h"
#include "import/Sheet.h"
#include "store/Table.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct ImportOptions {
    bool update = false;        // a 学号 or a score already stored is replaced (else skipped)
    bool createMissing = false; // an unknown class or subject is added to its list
    bool skipErrors = false;    // rows with an error are left out (else nothing is written)
};

enum class ImportStatus : std::uint8_t { Added, Updated, Skipped, Error };

// "新增", "更新", "跳过", "错误".
QString statusText(ImportStatus status);

struct PreviewRow {
    int sheetRow = 0; // the row as the spreadsheet program numbers it (1 for its first)
    ImportStatus status = ImportStatus::Error;
    QString reason;    // an error's message, or why a row is skipped or what else it does
    int tableRow = -1; // the row of ImportPlan::target it is stored as; -1 when not stored
    int shownRow = -1; // otherwise its values as the file has them, in ImportPlan::shownValues
};

// One table as the import would write it: the rows as read in their places, some of them
// changed, then the rows the import adds. What is written is only that difference, applied onto
// the table as it stands then, so that rows other runs saved since the plan was made stay.
struct PlannedTable {
    std::string name; // "tblStudent"
    store::Table rows;
    bool changed = false;     // false: nothing to write
    std::size_t readRows = 0; // rows[0, readRows) are the rows as read; the rest are added
    // The rows as read that the import changes, by their place, with their values as read.
    std::map<std::size_t, std::vector<store::Value>> originals = {};
};

struct ImportPlan {
    ImportKind kind = ImportKind::Students;
    QString sheetName;
    // Not empty: the file is refused as a whole (a column it needs, a table that cannot be
    // read); nothing else is planned.
    QString refusal;
    // Headers that name nothing the import reads, or name it a second time: not imported.
    QStringList ignoredColumns;

    // The preview grid: the columns of `target` it shows (by index), headed by their names.
    std::vector<int> shownColumns;
    QStringList shownHeaders;
    std::vector<PreviewRow> rows;
    std::vector<QStringList> shownValues; // for the rows not stored, one text per shown column

    // What 导入 writes: the class or subject list first (names the rows need that the clerk
    // chose to create), then the target table.
    std::optional<PlannedTable> reference;
    PlannedTable target;
    // The score table as it was read, so that its save records what changed in the trail.
    std::optional<store::Table> scoresAsRead;
    QStringList createdNames; // the classes or subjects the reference list gains

    int added = 0;
    int updated = 0;
    int skipped = 0;
    int errors = 0;

    bool refused() const { return !refusal.isEmpty(); }
    // Counts one planned row under its status.
    void count(ImportStatus status);
    // Rows with an error and no choice to leave them out: nothing may be written.
    bool blockedByErrors() const { return errors > 0 && !options.skipErrors; }
    ImportOptions options;

    // The values a preview row shows, one per shown column.
    QStringList valuesOf(const PreviewRow& row) const;
};

// Plans the import of a sheet's rows below its header row into the program folder's tables,
// reading the file a row at a time (spreadsheet::readSheetRows), so that a large file is never
// held whole. Throws spreadsheet::ReadError when the file cannot be read; a table that cannot
// be read, or a column the file lacks, is the plan's refusal.
ImportPlan planImportFile(ImportKind kind, const QString& path, int sheetIndex, const ImportOptions& options);
// The same for a sheet read already; it is taken over and emptied row by row as the plan fills.
ImportPlan planImport(ImportKind kind, spreadsheet::Sheet sheet, const ImportOptions& options);

// "共 12 条: 新增 9, 更新 1, 跳过 1, 错误 1", then the ignored columns when there are any.
QString countsLine(const ImportPlan& plan);

} // namespace app

#pragma once

// Writes what an import plan holds (ImportPlan.h): each table that changes once, as every
// window's save does (only the import's changes, applied onto the table as it stands through
// Db's source, with the import's checks of a 学号 or a name made again there), atomically and
// keeping the version it replaces; the class or subject list first, then the target table. The
// scores go through the score save, which refuses a locked subject and records every change in
// the trail. Nothing is written while a row has an error that the clerk did not choose to leave
// out, and a write that fails changes nothing: the rows a list already gained for the import are
// taken away again.

#include "app/ImportPlan.h"
#include "store/StoreError.h"
#include "store/TableBackups.h"
#include "store/Value.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct ImportOutcome {
    bool written = false; // the plan's rows are stored (or there was nothing to store)
    QString refusal;      // otherwise why not, as the user reads it
    // The table whose write failed and why, for the caller's own wording; none otherwise.
    std::optional<std::pair<std::string, store::StoreError>> writeError;
    int added = 0;
    int updated = 0;
    int leftOut = 0; // skipped, and with errors when the clerk chose to leave those out
    // Each table written and what its save did about the version it replaced.
    std::vector<std::pair<std::string, store::BackupOutcome>> backups;
    // The scores are saved, but their trail could not be written.
    std::optional<store::StoreError> historyError;
    // A list written for the rows could not be put back after the target's write failed.
    QString restoreProblem;
};

// `user` and `when` are what the score trail records. The plan's new rows are lent to the save
// (not copied) and are back in the plan when it returns.
ImportOutcome applyImport(ImportPlan& plan, const std::string& user, const store::DateTime& when);

// Why a plan with rows in error that the clerk did not choose to leave out writes nothing.
QString errorsLeftMessage(const ImportPlan& plan);

// "导入完成: 新增 9 行, 更新 1 行, 未导入 2 行。"
QString importedMessage(const ImportOutcome& outcome);

} // namespace app

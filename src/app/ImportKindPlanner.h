#pragma once

// What the import of each kind does with the rows below the header row (ImportPlan.h): it
// reads its tables when it starts, plans each row as it comes, and puts the plan's last parts
// in place at the end. The rows come one at a time, so that a large file is never held whole.

#include "app/ImportColumns.h"
#include "app/ImportPlan.h"

#include <memory>
#include <vector>

namespace app {

class KindPlanner {
public:
    virtual ~KindPlanner() = default;
    // `sheetRow` counts from 0 for the sheet's first row.
    virtual void planRow(int sheetRow, const std::vector<spreadsheet::Cell>& cells) = 0;
    virtual void finish() = 0;
};

// Each reads the tables it checks against and returns its planner; nullptr, with the plan's
// refusal set, when a table cannot be used.
std::unique_ptr<KindPlanner> studentPlanner(ImportPlan& plan, const ColumnMap& columns);
std::unique_ptr<KindPlanner> referencePlanner(ImportPlan& plan, const ColumnMap& columns);
std::unique_ptr<KindPlanner> scorePlanner(ImportPlan& plan, const ColumnMap& columns);

} // namespace app

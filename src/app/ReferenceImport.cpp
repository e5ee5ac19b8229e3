// The import of names into the class list or the subject list (ImportPlan.h): each row checked
// as the list window checks a name it adds; a name the list has already, or an earlier row
// gave, is skipped with the window's message.

#include "app/ImportKindPlanner.h"
#include "app/ImportTables.h"
#include "app/ReferenceRules.h"
#include "app/StudentRules.h"
#include "app/TableMessages.h"
#include "store/StoreError.h"

#include <unordered_set>

namespace app {

namespace {

// Plans the import of one list. start() reads the table and must have returned true before
// planRow() is called, because names() and the column positions come from it. Each sheet row then
// ends as one PreviewRow, and accepted names are appended to the table held in the plan.
class ReferencePlanner : public KindPlanner {
public:
    ReferencePlanner(ImportPlan& plan, const NameList& list, const ColumnMap& columns)
        : m_plan(plan), m_list(list), m_column(columns.column(ImportField::ListName))
    {
    }

    // Reads the table into the plan and collects its names; false leaves the reason in
    // m_plan.refusal.
    bool start()
    {
        std::optional<store::Table> table =
            readProgramTable(m_list.table, {"id", m_list.nameColumn}, m_plan.refusal);
        if (!table)
            return false;
        m_plan.target = PlannedTable{m_list.table, std::move(*table), false};
        // The count before any name is appended: with 12 rows read, the first name added gets
        // tableRow 12, so rows from readRows on are the import's.
        m_plan.target.readRows = m_plan.target.rows.rows.size();
        const store::Table& rows = m_plan.target.rows;
        m_idColumn = columnIndex(rows, "id");
        m_nameColumn = columnIndex(rows, m_list.nameColumn);
        m_plan.shownColumns = {m_nameColumn};
        m_plan.shownHeaders = {QString::fromStdString(m_list.nameColumn)};
        try {
            m_nextId = firstNewId(rows);
        } catch (const store::StoreError& error) {
            m_plan.refusal = tableProblemMessage(m_list.table, error);
            return false;
        }
        // Rows without a value give no name and cannot make a later one a duplicate.
        for (const store::Row& row : rows.rows) {
            if (std::optional<std::string> name = listedName(names(), row.values[std::size_t(m_nameColumn)]))
                m_held.insert(std::move(*name));
        }
        return true;
    }

    void planRow(int sheetRow, const std::vector<spreadsheet::Cell>& cells) override
    {
        PreviewRow preview;
        preview.sheetRow = sheetRow + 1;
        // A row may end before the names' column; that counts as an empty name.
        const QString name =
            std::size_t(m_column) < cells.size() ? cellText(cells[std::size_t(m_column)]) : QString();
        store::Value value;
        if (name.isEmpty()) {
            preview.reason = QStringLiteral("%1(%2)").arg(requiredFieldMessage(), m_list.label);
        } else if (m_held.count(name.toStdString()) != 0) {
            // As the window ends an add of a name the list has: told, nothing added.
            preview.status = ImportStatus::Skipped;
            preview.reason = m_list.duplicateMessage;
        } else {
            try {
                value = names().convertForAssignment(textValue(name));
                preview.status = ImportStatus::Added;
            } catch (const store::StoreError& error) {
                // Only a value the column does not take concerns this row; other errors go up to
                // the caller.
                if (error.kind() != store::ErrorKind::BadValue)
                    throw;
                preview.reason = refusedValueMessage(m_list.label, name, names(), error);
            }
        }
        if (preview.status == ImportStatus::Added) {
            // Held only once accepted, so a second 一班 in the sheet is skipped, while a refused
            // name met again is refused again.
            m_held.insert(name.toStdString());
            std::vector<store::Value>& values = appendRow(m_plan.target.rows);
            values[std::size_t(m_idColumn)] = store::Value::integer(m_nextId++);
            values[std::size_t(m_nameColumn)] = std::move(value);
            preview.tableRow = int(m_plan.target.rows.rows.size()) - 1;
            m_plan.target.changed = true;
        } else {
            // A row that is not added has no table row to show, so its name is kept in shownValues
            // and shownRow points to it.
            preview.shownRow = int(m_plan.shownValues.size());
            m_plan.shownValues.push_back({name});
        }
        m_plan.count(preview.status);
        m_plan.rows.push_back(std::move(preview));
    }

    // Nothing is left to do: planRow() has already changed the only table involved.
    void finish() override {}

private:
    const store::Column& names() const
    {
        return m_plan.target.rows.schema.columns[std::size_t(m_nameColumn)];
    }

    ImportPlan& m_plan;
    const NameList& m_list;
    int m_column = -1; // the sheet's column of the names
    int m_idColumn = -1;
    int m_nameColumn = -1;
    std::int64_t m_nextId = 1;
    std::unordered_set<std::string> m_held;
};

} // namespace

// The planner keeps a reference to the plan, which must outlive it; null means refused, with the
// reason in plan.refusal.
std::unique_ptr<KindPlanner> referencePlanner(ImportPlan& plan, const ColumnMap& columns)
{
    const NameList& list = plan.kind == ImportKind::Classes ? classNames() : subjectNames();
    auto planner = std::make_unique<ReferencePlanner>(plan, list, columns);
    if (!planner->start())
        return nullptr;
    return planner;
}

} // namespace app

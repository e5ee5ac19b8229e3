/*
 * Runs a sheet's rows through a small state machine that ends in an ImportPlan. planImportFile
 * streams the rows from a file and planImport takes them from a sheet in memory; both feed
 * RowPlanner::row in sheet order and then call finish once. RowPlanner holds early rows until one
 * names a column, maps that row, creates the planner for the kind and passes later rows straight
 * to it. The planner fills the plan it was given by reference, and finish hands that plan out, or
 * a bare one carrying the refusal. The remaining functions put a plan into words for the user.
 */
#include "app/ImportPlan.h"

#include "app/ImportKindPlanner.h"
#include "import/SheetFile.h"
#include "store/FieldText.h"

#include <memory>
#include <utility>

namespace app {

QString statusText(ImportStatus status)
{
    switch (status) {
    case ImportStatus::Added:
        return QStringLiteral("新增");
    case ImportStatus::Updated:
        return QStringLiteral("更新");
    case ImportStatus::Skipped:
        return QStringLiteral("跳过");
    case ImportStatus::Error:
        break;
    }
    return QStringLiteral("错误");
}

// Adjusts the counter alone; the row itself is not added to rows here, so whoever appends a
// preview row has to call this once for it, or countsLine's total and its parts disagree.
void ImportPlan::count(ImportStatus status)
{
    switch (status) {
    case ImportStatus::Added:
        ++added;
        break;
    case ImportStatus::Updated:
        ++updated;
        break;
    case ImportStatus::Skipped:
        ++skipped;
        break;
    case ImportStatus::Error:
        ++errors;
        break;
    }
}

// A stored row is read from the target table, so the preview shows the values as they would be
// written. A row that is not stored falls back to its texts in shownValues, and one with neither
// index gives an empty list.
QStringList ImportPlan::valuesOf(const PreviewRow& row) const
{
    if (row.tableRow < 0)
        return row.shownRow >= 0 ? shownValues[std::size_t(row.shownRow)] : QStringList();
    QStringList values;
    // tableRow indexes the target's rows and shownColumns its schema, so rows must not be removed
    // or reordered in the target once preview rows point at them.
    const store::Row& stored = target.rows.rows[std::size_t(row.tableRow)];
    for (const int column : shownColumns)
        values << QString::fromStdString(store::fieldText(target.rows.schema.columns[std::size_t(column)],
                                                          stored.values[std::size_t(column)]));
    return values;
}

namespace {

// The header row is looked for among the sheet's first rows.
constexpr int RowsSearchedForHeaders = 10;

// Takes the sheet's rows one at a time: holds the first few until the header row is found,
// then hands each row below it to the kind's planner.
class RowPlanner {
public:
    RowPlanner(ImportKind kind, const ImportOptions& options)
    {
        m_plan.kind = kind;
        m_plan.options = options;
    }

    // index is the row's place in the sheet from 0, not a count of calls. Once a file is refused
    // its remaining rows are dropped here, as the reader goes on delivering them.
    void row(int index, std::vector<spreadsheet::Cell>& cells)
    {
        if (m_refused)
            return;
        if (m_planner) {
            m_planner->planRow(index, cells);
            return;
        }
        if (index >= RowsSearchedForHeaders) {
            // No row above names a column: the first row is the header row, and is refused.
            start(0);
            row(index, cells);
            return;
        }
        // The cells are moved into m_early, which leaves the caller's vector without them; the
        // header test therefore reads the held copy. Held rows keep their sheet index because
        // blank rows may have been left out between them.
        m_early.emplace_back(index, std::move(cells));
        if (namesAField(m_plan.kind, m_early.back().second))
            start(m_early.size() - 1);
    }

    // Call it once, after the last row, since it moves the plan out. A sheet that ended before a
    // header row was found is mapped by its first held row, so that the refusal can name the
    // missing columns.
    ImportPlan finish(const QString& sheetName)
    {
        if (!m_planner && !m_refused) {
            if (m_early.empty())
                m_plan.refusal = QStringLiteral("文件中没有任何数据,没有导入任何数据。");
            else
                start(0);
        }
        if (m_planner)
            m_planner->finish();
        m_plan.sheetName = sheetName;
        // Tested after the planner's finish, so a refusal set at any earlier stage counts. The
        // move is spelled out because a member is not moved implicitly on return, and the plan can
        // hold whole tables.
        if (!m_plan.refused())
            return std::move(m_plan);
        // A refusal plans nothing: no row is shown, nothing can be written.
        ImportPlan refused;
        refused.kind = m_plan.kind;
        refused.options = m_plan.options;
        refused.sheetName = sheetName;
        refused.refusal = m_plan.refusal;
        refused.ignoredColumns = m_plan.ignoredColumns;
        return refused;
    }

private:
    // The held row `header` is the header row: the rows above it go, those below are planned.
    void start(std::size_t header)
    {
        // Stored in the member before a planner is made, because the planner is given a reference
        // to the map and not a local that would end with this call.
        m_columns = mapColumns(m_plan.kind, m_early[header].second);
        m_plan.ignoredColumns = m_columns.ignored;
        // A wide score sheet's other headers are its subjects, or else ignored; every other
        // kind ignores them.
        if (m_plan.kind != ImportKind::Scores || m_columns.has(ImportField::Subject)) {
            for (const SheetColumn& other : m_columns.others)
                m_plan.ignoredColumns << other.header;
        }
        if (m_columns.refusal.isEmpty()) {
            switch (m_plan.kind) {
            case ImportKind::Students:
                m_planner = studentPlanner(m_plan, m_columns);
                break;
            case ImportKind::Classes:
            case ImportKind::Subjects:
                m_planner = referencePlanner(m_plan, m_columns);
                break;
            case ImportKind::Scores:
                m_planner = scorePlanner(m_plan, m_columns);
                break;
            }
        } else {
            m_plan.refusal = m_columns.refusal;
        }
        // Covers both ways to be refused: columns are missing, so no planner was asked for, or the
        // factory returned nullptr after setting the plan's refusal.
        m_refused = !m_planner;
        for (std::size_t held = header + 1; m_planner && held < m_early.size(); ++held)
            m_planner->planRow(m_early[held].first, m_early[held].second);
        m_early.clear();
    }

    ImportPlan m_plan;
    ColumnMap m_columns;
    // Declared after m_plan and m_columns so that it is destroyed before them; it was created with
    // references to both.
    std::unique_ptr<KindPlanner> m_planner;
    std::vector<std::pair<int, std::vector<spreadsheet::Cell>>> m_early;
    bool m_refused = false;
};

} // namespace

ImportPlan planImportFile(ImportKind kind, const QString& path, int sheetIndex, const ImportOptions& options)
{
    RowPlanner planner(kind, options);
    // The callback holds the local planner by reference, which is enough while the rows are
    // delivered during this call. The sheet's name is known once reading returns, hence it goes to
    // finish and not to the constructor.
    const QString name = spreadsheet::readSheetRows(
        path, sheetIndex,
        [&planner](int row, std::vector<spreadsheet::Cell>& cells) { planner.row(row, cells); });
    return planner.finish(name);
}

ImportPlan planImport(ImportKind kind, spreadsheet::Sheet sheet, const ImportOptions& options)
{
    RowPlanner planner(kind, options);
    for (int row = 0; row < sheet.rowCount(); ++row) {
        std::vector<spreadsheet::Cell>& cells = sheet.rows[std::size_t(row)];
        // A blank row is not handed on, but the numbering keeps it: with headers in row 0 and row
        // 1 blank, the next row is still planned as sheet row 2.
        if (!cells.empty())
            planner.row(row, cells);
        // Swapping with a temporary gives the memory back at once; clear() would keep the row's
        // capacity until the whole sheet goes.
        std::vector<spreadsheet::Cell>().swap(cells); // the file's rows go as the tables grow
    }
    return planner.finish(sheet.name);
}

// The total is the number of preview rows, while the four parts come from the counters that
// count() keeps.
QString countsLine(const ImportPlan& plan)
{
    QString line = QStringLiteral("共 %1 条: 新增 %2, 更新 %3, 跳过 %4, 错误 %5")
                       .arg(plan.rows.size())
                       .arg(plan.added)
                       .arg(plan.updated)
                       .arg(plan.skipped)
                       .arg(plan.errors);
    // The noun follows the kind: 班级 for a student import, 科目 for any other. Both texts go into a
    // single arg call, which replaces them in one pass, so a created name that contains "%2" is
    // not taken for a placeholder.
    if (!plan.createdNames.isEmpty())
        line += QStringLiteral("; 将新建%1: %2")
                    .arg(plan.kind == ImportKind::Students ? QStringLiteral("班级") : QStringLiteral("科目"),
                         plan.createdNames.join(QStringLiteral("、")));
    if (!plan.ignoredColumns.isEmpty())
        line += QStringLiteral("; 未导入的列: %1").arg(plan.ignoredColumns.join(QStringLiteral("、")));
    return line;
}

} // namespace app

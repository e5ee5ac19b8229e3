/*
 * Presents an import plan held elsewhere as a table of fixed columns followed by the plan's own
 * value columns. Counts, cells and headers are worked out from the plan on demand and nothing is
 * cached, so a plan must not change while it is shown. With no plan the table is empty.
 */
#include "windows/ImportPreviewModel.h"

#include "app/ImportPlan.h"

#include <QBrush>
#include <QColor>

namespace app {

void ImportPreviewModel::setPlan(const ImportPlan* plan)
{
    // The pointer changes inside the reset because the new plan may have other rows and columns,
    // and views must drop their old indexes.
    beginResetModel();
    m_plan = plan;
    endResetModel();
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_plan ? 0 : int(m_plan->rows.size());
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_plan ? 0 : FirstValueColumn + int(m_plan->shownHeaders.size());
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!m_plan || !index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const PreviewRow& row = m_plan->rows[std::size_t(index.row())];
    if (role == Qt::ForegroundRole)
        return row.status == ImportStatus::Error ? QVariant(QBrush(QColor(0xB0, 0x00, 0x00))) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case RowColumn:
        return row.sheetRow;
    case StatusColumn:
        return statusText(row.status);
    case ReasonColumn:
        return row.reason;
    default:
        // Column 4 shows the row's value 1, under shown header 1, because headerData() subtracts
        // the same offset.
        return m_plan->valuesOf(row).value(index.column() - FirstValueColumn);
    }
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !m_plan)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case RowColumn:
        return QStringLiteral("行号");
    case StatusColumn:
        return QStringLiteral("状态");
    case ReasonColumn:
        return QStringLiteral("说明");
    default:
        return m_plan->shownHeaders.value(section - FirstValueColumn);
    }
}

} // namespace app

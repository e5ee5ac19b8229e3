#pragma once

// The import window's preview: one row per row of the file as the import would store it,
// after the file's row number, its status (新增, 更新, 跳过, 错误) and the reason. Read-only;
// the window hands it each new plan.

#include <QAbstractTableModel>

namespace app {

struct ImportPlan;

class ImportPreviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The columns before the values.
    enum : int { RowColumn, StatusColumn, ReasonColumn, FirstValueColumn };

    using QAbstractTableModel::QAbstractTableModel;

    // Shows the plan (nullptr for none). The model does not own it; the window keeps it until
    // it sets another.
    void setPlan(const ImportPlan* plan);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const ImportPlan* m_plan = nullptr;
};

} // namespace app

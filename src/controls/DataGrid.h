#pragma once

// The data grid: shows a recordset's visible rows (after its filter and sort) with an
// optional caption, keeps its current row and the recordset's current row together, writes
// edited cells into the recordset, and tells its window about clicks, typed characters and
// edits. It never commits and never writes a file: the window does.
//
// The grid does not own the recordset it shows. A window that drops or replaces its
// recordset sets the new one (or nullptr) first.

#include "controls/RecordsetModel.h"

#include <QWidget>

class QLabel;
class QTableView;

namespace store {
class Recordset;
}

namespace app {

class DataGrid : public QWidget {
    Q_OBJECT

public:
    explicit DataGrid(QWidget* parent = nullptr);

    // Shows the recordset; its current row becomes the grid's current row.
    void setDataSource(store::Recordset* recordset);
    store::Recordset* dataSource() const;
    // The recordset changed outside the grid (rows, filter, sort or position): show it again.
    void refresh();

    // Without columns of its own the grid shows every column of the recordset, headed by
    // its name; with them, only those.
    void setColumns(QList<GridColumn> columns);

    void setCaption(const QString& caption);
    QString caption() const;

    // Whether cells can be edited (they can by default).
    void setAllowUpdate(bool allow);
    bool allowUpdate() const;

    // The text shown in the current row's cell of a grid column counted from 0; empty
    // without a current row.
    QString columnText(int columnIndex) const;

    QTableView* view() const { return m_view; }
    RecordsetModel* model() const { return m_model; }

signals:
    // After a click has made the clicked row the current row.
    void Click();
    // A typed character; setting the code to 0 discards it, so no cell changes.
    void KeyPress(int& KeyAscii);
    // Before an edit starts in a cell; setting Cancel to true refuses it and the recordset
    // is never changed.
    void BeforeColEdit(int ColIndex, bool& Cancel);
    // Once for every edited cell, after its value is in the recordset.
    void AfterColUpdate(int ColIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DataGridView;
    bool mayStartEdit(int gridColumn);
    void followRecordsetPosition();
    void currentRowChanged(int row);

    QLabel* m_caption = nullptr;
    QTableView* m_view = nullptr;
    RecordsetModel* m_model = nullptr;
    bool m_following = false;
};

} // namespace app

#pragma once

// The data grid: shows a recordset's visible rows (after its filter and sort) with an
// optional caption, keeps its current row and the recordset's current row together, writes
// edited cells into the recordset, and tells its window about clicks, typed characters and
// edits. It never commits and never writes a file: the window does.
//
// The grid does not own the recordset it shows. A window that drops or replaces its
// recordset sets the new one (or nullptr) first.
//
// Editing: an edit starts on a double click, F2 or a typed character (after BeforeColEdit),
// and is stored when the user leaves the cell (Tab, Enter, a click elsewhere, the focus
// going to another control). A value the column cannot hold is refused with one message,
// shown after the cell editor has closed; the cell keeps its value (after Tab or Enter it
// stays the current cell).
// AfterColUpdate also comes after the editor has closed, so that its handler may show a
// message or set another data source.

#include "controls/RecordsetModel.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QModelIndex;
class QTableView;

namespace store {
class Recordset;
}

namespace app {

class DataGridView;

class DataGrid : public QWidget {
    Q_OBJECT

public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // Shows the recordset; its current row becomes the grid's current row.
    void setDataSource(store::Recordset* recordset);
    store::Recordset* dataSource() const;
    // The recordset changed outside the grid (rows, filter, sort or position): show it again.
    // Without a current row in the recordset (after an export) the grid shows none until the
    // user picks a row. Columns shown again with the same headings keep their widths, except
    // widths measured while the grid had no rows: the first rows to arrive are measured.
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

    // Stores an edit still open in a cell, as leaving the cell would (for a window that
    // saves from a control that takes no focus). False when the value was refused.
    bool commitEdit();

    // Shows which grid column the rows are sorted by, and which way; -1 shows none.
    void setSortIndicator(int columnIndex, Qt::SortOrder order);

    QTableView* view() const { return m_view; }
    RecordsetModel* model() const { return m_model; }

signals:
    // After a click has made the clicked row the current row.
    void Click();
    // A typed character (also one composed by an input method, and one typed into an open
    // cell editor); setting the code to 0 discards it, so no cell changes; another code is
    // typed instead.
    void KeyPress(int& KeyAscii);
    // Before an edit starts in a cell; setting Cancel to true refuses it and the recordset
    // is never changed.
    void BeforeColEdit(int ColIndex, bool& Cancel);
    // Once for every edited cell, after its value is in the recordset and its editor has
    // closed; the edited row is then the recordset's current row. An edit left without a
    // change (or a masked cell left empty) stores nothing and raises nothing.
    void AfterColUpdate(int ColIndex);
    // A click on a column's heading (the grid sorts nothing by itself).
    void HeadClick(int ColIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DataGridView;
    friend class GridDelegate;

    // An edit stored or refused while its editor was still open, told once it has closed.
    struct FinishedEdit {
        RecordsetModel::EditOutcome outcome = RecordsetModel::EditOutcome::Unchanged;
        int row = -1;
        int column = -1;
        QString refusal;
    };

    DataGridView* gridView() const;
    bool mayStartEdit(int gridColumn);
    void storeEdit(const QModelIndex& index, const QString& typed);
    FinishedEdit takeFinishedEdit();
    void tellFinishedEdit(const FinishedEdit& edit);
    // Raises KeyPress for every character typed and returns those the owner kept.
    QString keptCharacters(const QString& typed);
    bool filterEditorInput(QObject* editor, QEvent* event);
    void followRecordsetPosition();
    void currentRowChanged(int row);
    void rowHeaderClicked(int row);
    void rememberLayout();
    void restoreOrFitColumnWidths();

    QLabel* m_caption = nullptr;
    QTableView* m_view = nullptr; // a DataGridView
    RecordsetModel* m_model = nullptr;
    QPointer<QWidget> m_editor;
    FinishedEdit m_finished;
    bool m_following = false;
    bool m_keysAsked = false; // the view has already asked about the key it hands on to its editor
    quint64 m_resets = 0;
    QStringList m_headingsBeforeReset;
    QList<int> m_widthsBeforeReset;
    bool m_widthsFromRows = false; // measured on rows, or set by the user
    bool m_sizingColumns = false;  // the grid itself is setting the widths
    int m_currentColumnBeforeReset = 0;
};

} // namespace app

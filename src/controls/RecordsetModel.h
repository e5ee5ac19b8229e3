#pragma once

// A table model over a recordset's visible rows (after its filter and sort), for the data
// grid. It is lazy: a cell's text is made only when the view asks for it, and the model
// keeps no object per row, so a table of a hundred thousand rows shows at once.
//
// Rows: the model shows the visible rows as they were at the last reset (setRecordset,
// setColumns, reload). A recordset changed outside the model (rows added or deleted, a filter,
// a sort) is shown again by reload(); until then a row that has gone shows empty cells.
//
// The model does not own the recordset; its owner sets another one (or none) before it drops
// the one shown.

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <functional>

namespace store {
class Recordset;
class Value;
struct Column;
} // namespace store

namespace app {

// One column of a grid laid out with columns of its own.
struct GridColumn {
    QString heading;
    QString field; // the recordset column shown
    // Not empty: the cell always shows this text instead of its value, and an edit starts
    // from an empty box (a secret is never handed out).
    QString mask;
    // Turns the typed text into the value to store (a password into its hash); without it
    // the text is stored converted to the column's type.
    std::function<store::Value(const QString& typed)> storeAs;
};

class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit RecordsetModel(QObject* parent = nullptr);

    void setRecordset(store::Recordset* recordset);
    store::Recordset* recordset() const { return m_recordset; }
    // Empty: every column of the recordset in column order, headed by its name.
    void setColumns(QList<GridColumn> columns);
    // The recordset's rows, filter or sort changed outside the model: show them again.
    void reload();

    // The recordset column shown in a grid column, or -1.
    int fieldIndexOf(int gridColumn) const;
    // Whether a grid column shows a mask in place of its values.
    bool isMasked(int gridColumn) const;
    // The text a cell shows (the mask for a masked column).
    QString cellText(int row, int gridColumn) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Stores the typed text into the recordset, converted to the column's type. A value the
    // column cannot hold is refused with a message naming the column; the cell keeps its value.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // What became of a typed text.
    enum class EditOutcome {
        Stored,    // the recordset holds the new value
        Unchanged, // the text was what the cell already held (or an empty masked box): nothing stored
        Refused,   // the column cannot hold it: nothing stored, the message says why
    };
    // As setData, but hands the refusal message back instead of showing it, so that the grid
    // can show it once its cell editor has closed.
    EditOutcome storeTyped(const QModelIndex& index, const QString& typed, QString* refusal);

    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

signals:
    // A typed value is now in the recordset.
    void valueStored(int row, int gridColumn);

private:
    void resolveColumns();
    bool holdsRow(int row) const;

    store::Recordset* m_recordset = nullptr;
    QList<GridColumn> m_requested;
    QList<GridColumn> m_shown;
    QList<int> m_fieldIndexes;
    int m_rowCount = 0; // the visible rows at the last reset
    bool m_editable = true;
};

// The text the grid shows for a value: dates as yyyy-MM-dd, with the time of day when it is
// not midnight; every other value as the table tool writes it; no value as an empty text.
QString gridText(const store::Column& column, const store::Value& value);

} // namespace app

#pragma once

// A table model over a recordset's visible rows (after its filter and sort), for the data
// grid. It is lazy: a cell's text is made only when the view asks for it, and the model
// keeps no object per row, so a table of a hundred thousand rows shows at once.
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

    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

signals:
    // A typed value is now in the recordset.
    void valueStored(int row, int gridColumn);

private:
    void resolveColumns();

    store::Recordset* m_recordset = nullptr;
    QList<GridColumn> m_requested;
    QList<GridColumn> m_shown;
    QList<int> m_fieldIndexes;
    bool m_editable = true;
};

// The text the grid shows for a value: dates as yyyy-MM-dd, with the time of day when it is
// not midnight; every other value as the table tool writes it; no value as an empty text.
QString gridText(const store::Column& column, const store::Value& value);

} // namespace app

/*
 * Feeds a grid view with the rows of a recordset and writes typed cells back into it. Setting the
 * recordset, setting the columns and reloading run through resolveColumns inside a model reset,
 * which rebuilds the column list, the matching field indexes and the row count that the other
 * methods rely on. Reads go from data through cellText to gridText, and the recordset is asked for
 * a value at that moment. Edits go through storeTyped, which setData wraps to show a refusal at
 * once. The recordset can change between resets, so rows and fields are checked against it again
 * before use.
 */
#include "controls/RecordsetModel.h"

#include "app/FormServices.h"
#include "app/TableAccess.h"
#include "store/FieldText.h"
#include "store/Recordset.h"
#include "store/StoreError.h"

#include <algorithm>

namespace app {

QString gridText(const store::Column& column, const store::Value& value)
{
    // Both the value and the column must be of a date kind; otherwise fieldText below decides the
    // form.
    if (value.kind() == store::Value::Kind::DateTime &&
        (column.type == store::ColumnType::DateTime || column.type == store::ColumnType::Date)) {
        const store::DateTime& d = value.asDateTime();
        // "yyyy-mm-dd hh:mm:ss[.fraction]"; a date at midnight shows its date alone.
        std::string text = value.toText();
        // "2024-03-05 00:00:00" has its space at 10 and becomes "2024-03-05". If no space is
        // found, find gives npos and min keeps the full length.
        if (d.hour == 0 && d.minute == 0 && d.second == 0 && d.nanosecond == 0)
            text.resize(std::min(text.find(' '), text.size()));
        return QString::fromStdString(text);
    }
    return QString::fromStdString(store::fieldText(column, value));
}

namespace {

// An emptied cell of a column that holds no text means no value.
store::Value typedValue(const store::Column& column, const QString& typed)
{
    // In a text column an emptied cell is stored as an empty text, not as no value.
    if (typed.isEmpty() && column.type != store::ColumnType::Text)
        return store::Value();
    return store::Value::text(typed.toStdString());
}

} // namespace

RecordsetModel::RecordsetModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordsetModel::setRecordset(store::Recordset* recordset)
{
    // The pointer and everything derived from it change between begin and end, so that views drop
    // their old indexes and ask for the counts again. A null recordset leaves a grid without rows
    // or columns.
    beginResetModel();
    m_recordset = recordset;
    resolveColumns();
    endResetModel();
}

void RecordsetModel::setColumns(QList<GridColumn> columns)
{
    beginResetModel();
    m_requested = std::move(columns);
    resolveColumns();
    endResetModel();
}

void RecordsetModel::reload()
{
    beginResetModel();
    resolveColumns();
    endResetModel();
}

// Call this only between beginResetModel and endResetModel. m_shown and m_fieldIndexes are filled
// in step, so one grid column number serves both.
void RecordsetModel::resolveColumns()
{
    m_shown.clear();
    m_fieldIndexes.clear();
    m_rowCount = 0;
    if (!m_recordset || !m_recordset->isOpen())
        return;
    m_rowCount = m_recordset->recordCount();
    if (m_requested.isEmpty()) {
        for (int i = 0; i < m_recordset->fieldCount(); ++i) {
            const QString name = QString::fromStdString(m_recordset->column(i).name);
            m_shown.append(GridColumn{name, name, QString(), {}});
            m_fieldIndexes.append(i);
        }
        return;
    }
    for (const GridColumn& column : m_requested) {
        m_shown.append(column);
        // A field that the schema lacks still gets an entry, with a negative index, so that the
        // later columns keep their places.
        m_fieldIndexes.append(m_recordset->schema().indexOf(column.field.toStdString()));
    }
}

// A row of the last reset that the recordset still has (it may have lost rows since).
bool RecordsetModel::holdsRow(int row) const
{
    // With 10 rows at the last reset and 7 now, rows 7 to 9 fail the last test; with 12 now, rows
    // 10 and 11 stay out until a reload.
    return m_recordset && m_recordset->isOpen() && row >= 0 && row < m_rowCount &&
           row < m_recordset->recordCount();
}

int RecordsetModel::fieldIndexOf(int gridColumn) const
{
    // The default also answers for a grid column out of range.
    return m_fieldIndexes.value(gridColumn, -1);
}

bool RecordsetModel::isMasked(int gridColumn) const
{
    return gridColumn >= 0 && gridColumn < m_shown.size() && !m_shown[gridColumn].mask.isEmpty();
}

int RecordsetModel::rowCount(const QModelIndex& parent) const
{
    // A cell has no children: a valid parent must give 0, or the table would look like a tree.
    return parent.isValid() ? 0 : m_rowCount;
}

int RecordsetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QString RecordsetModel::cellText(int row, int gridColumn) const
{
    // The row is tested before the mask, so a row that has gone shows an empty cell even in a
    // masked column.
    if (gridColumn < 0 || gridColumn >= m_shown.size() || !holdsRow(row))
        return QString();
    // Returns before the recordset is read, so a masked value is not even fetched.
    if (isMasked(gridColumn))
        return m_shown[gridColumn].mask;
    const int field = m_fieldIndexes[gridColumn];
    if (field < 0 || field >= m_recordset->fieldCount())
        return QString(); // a laid-out column the table does not declare shows nothing
    return gridText(m_recordset->column(field), m_recordset->valueAt(row, field));
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::EditRole:
        // A masked cell's editor starts empty: the stored secret never leaves the model.
        return isMasked(index.column()) ? QString() : cellText(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const int field = fieldIndexOf(index.column());
        // A masked number column stays left-aligned, as its cells show a text.
        if (isMasked(index.column()) || field < 0 || !m_recordset || field >= m_recordset->fieldCount() ||
            !store::isNumberType(m_recordset->column(field).type))
            return QVariant();
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    default:
        return QVariant();
    }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_shown.size())
        return m_shown[section].heading;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without a field there is nowhere to store an edit, so such a column stays read-only.
    if (m_editable && fieldIndexOf(index.column()) >= 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool RecordsetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    QString refusal;
    const EditOutcome outcome = storeTyped(index, value.toString(), &refusal);
    if (outcome == EditOutcome::Refused && !refusal.isEmpty())
        ShowMsg(refusal, MsgInformation);
    // Unchanged counts as success here; only a refusal gives false.
    return outcome != EditOutcome::Refused;
}

RecordsetModel::EditOutcome RecordsetModel::storeTyped(const QModelIndex& index, const QString& typed,
                                                       QString* refusal)
{
    // flags also turns down an invalid index, so the column lookups below stay in range.
    if (!(flags(index) & Qt::ItemIsEditable) || !holdsRow(index.row()))
        return EditOutcome::Unchanged;
    // Compared with the text the editor started from, so closing an untouched editor does not
    // write the displayed form over the stored value. It also means that a masked value cannot be
    // cleared by emptying its box.
    if (typed == data(index, Qt::EditRole).toString())
        return EditOutcome::Unchanged; // left without a change, or a masked box left empty
    const int field = fieldIndexOf(index.column());
    const GridColumn& shown = m_shown[index.column()];
    const store::Column& column = m_recordset->column(field);
    try {
        // Runs inside the try, so a StoreError thrown by storeAs is refused like one from the
        // recordset.
        const store::Value stored = shown.storeAs ? shown.storeAs(typed) : typedValue(column, typed);
        m_recordset->setValueAt(index.row(), field, stored);
    } catch (const store::StoreError& error) {
        if (refusal) {
            // A masked column's message never repeats what was typed into it.
            const QString shownTyped = isMasked(index.column()) ? shown.mask : typed;
            *refusal = error.kind() == store::ErrorKind::BadValue
                           ? refusedValueMessage(shown.heading, shownTyped, column, error)
                           : QStringLiteral("%1 未能保存:这一行已不在表中,请重新输入!").arg(shown.heading);
        }
        return EditOutcome::Refused;
    }
    // Sent only after the store succeeded, and before valueStored, so directly connected views are
    // told of the new text before its listeners run.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    emit valueStored(index.row(), index.column());
    return EditOutcome::Stored;
}

void RecordsetModel::setEditable(bool editable)
{
    // The view asks for the flags when an edit starts, so nothing shown changes.
    m_editable = editable;
}

} // namespace app

#include "controls/RecordsetModel.h"

#include "app/FormServices.h"
#include "app/TableAccess.h"
#include "store/FieldText.h"
#include "store/Recordset.h"
#include "store/StoreError.h"

namespace app {

QString gridText(const store::Column& column, const store::Value& value)
{
    if (value.kind() == store::Value::Kind::DateTime &&
        (column.type == store::ColumnType::DateTime || column.type == store::ColumnType::Date)) {
        const store::DateTime& d = value.asDateTime();
        QString text = QStringLiteral("%1-%2-%3")
                           .arg(d.year, 4, 10, QLatin1Char('0'))
                           .arg(d.month, 2, 10, QLatin1Char('0'))
                           .arg(d.day, 2, 10, QLatin1Char('0'));
        if (d.hour != 0 || d.minute != 0 || d.second != 0 || d.nanosecond != 0)
            text += QStringLiteral(" %1:%2:%3")
                        .arg(d.hour, 2, 10, QLatin1Char('0'))
                        .arg(d.minute, 2, 10, QLatin1Char('0'))
                        .arg(d.second, 2, 10, QLatin1Char('0'));
        return text;
    }
    return QString::fromStdString(store::fieldText(column, value));
}

namespace {

// An emptied cell of a column that holds no text means no value.
store::Value typedValue(const store::Column& column, const QString& typed)
{
    if (typed.isEmpty() && column.type != store::ColumnType::Text)
        return store::Value();
    return store::Value::text(typed.toStdString());
}

} // namespace

RecordsetModel::RecordsetModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordsetModel::setRecordset(store::Recordset* recordset)
{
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

void RecordsetModel::resolveColumns()
{
    m_shown.clear();
    m_fieldIndexes.clear();
    if (!m_recordset || !m_recordset->isOpen())
        return;
    if (m_requested.isEmpty()) {
        for (int i = 0; i < m_recordset->fieldCount(); ++i) {
            m_shown.append(GridColumn{QString::fromStdString(m_recordset->column(i).name),
                                      QString::fromStdString(m_recordset->column(i).name), QString(), {}});
            m_fieldIndexes.append(i);
        }
        return;
    }
    for (const GridColumn& column : m_requested) {
        m_shown.append(column);
        const int index = m_recordset->table().schema.indexOf(column.field.toStdString());
        m_fieldIndexes.append(index);
    }
}

int RecordsetModel::fieldIndexOf(int gridColumn) const { return m_fieldIndexes.value(gridColumn, -1); }

int RecordsetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_recordset || !m_recordset->isOpen())
        return 0;
    return m_recordset->recordCount();
}

int RecordsetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QString RecordsetModel::cellText(int row, int gridColumn) const
{
    if (!m_recordset || row < 0 || row >= rowCount() || gridColumn < 0 || gridColumn >= m_shown.size())
        return QString();
    if (!m_shown[gridColumn].mask.isEmpty())
        return m_shown[gridColumn].mask;
    const int field = m_fieldIndexes[gridColumn];
    if (field < 0)
        return QString(); // a laid-out column the table does not declare shows nothing
    return gridText(m_recordset->column(field), m_recordset->valueAt(row, field));
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == Qt::EditRole)
        return m_shown[index.column()].mask.isEmpty() ? cellText(index.row(), index.column()) : QString();
    return QVariant();
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_shown.size())
        return m_shown[section].heading;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable && fieldIndexOf(index.column()) >= 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool RecordsetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int field = fieldIndexOf(index.column());
    const GridColumn& shown = m_shown[index.column()];
    const QString typed = value.toString();
    try {
        const store::Value stored = shown.storeAs ? shown.storeAs(typed) : typedValue(m_recordset->column(field), typed);
        m_recordset->setValueAt(index.row(), field, stored);
    } catch (const store::StoreError& error) {
        if (error.kind() != store::ErrorKind::BadValue)
            throw;
        ShowMsg(refusedValueMessage(shown.heading, typed, m_recordset->column(field), error), MsgInformation);
        return false;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    emit valueStored(index.row(), index.column());
    return true;
}

void RecordsetModel::setEditable(bool editable)
{
    // The view asks for the flags when an edit starts, so nothing shown changes.
    m_editable = editable;
}

} // namespace app

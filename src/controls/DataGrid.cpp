#include "controls/DataGrid.h"

#include "store/Recordset.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

// Column widths come from the heading and the first screenful of rows, never from every
// row: a table of a hundred thousand rows must show at once.
constexpr int RowsMeasuredForWidth = 40;
constexpr int WidestColumnPixels = 320;

// Lets the grid see the keys typed into a cell editor too, so that a discarded character
// never reaches a cell.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(DataGrid* grid, QObject* parent) : QStyledItemDelegate(parent), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor)
            editor->installEventFilter(m_grid);
        return editor;
    }

private:
    DataGrid* m_grid;
};

} // namespace

// The view asks its grid before any edit starts, so that the window can refuse it.
class DataGridView : public QTableView {
public:
    DataGridView(DataGrid* grid) : QTableView(grid), m_grid(grid) {}

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        if (!index.isValid() || !(model()->flags(index) & Qt::ItemIsEditable))
            return QTableView::edit(index, trigger, event);
        // Only triggers that would open an editor ask; the others just move or select.
        if (!(editTriggers() & trigger) && trigger != AllEditTriggers)
            return QTableView::edit(index, trigger, event);
        if (!m_grid->mayStartEdit(index.column()))
            return false;
        return QTableView::edit(index, trigger, event);
    }

private:
    DataGrid* m_grid;
};

DataGrid::DataGrid(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("gridCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->hide();
    layout->addWidget(m_caption);

    m_view = new DataGridView(this);
    m_view->setObjectName(QStringLiteral("gridView"));
    m_model = new RecordsetModel(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new GridDelegate(this, m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->installEventFilter(this);
    setFocusProxy(m_view);
    layout->addWidget(m_view);

    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { currentRowChanged(current.isValid() ? current.row() : -1); });
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // The recordset may have moved since the row became current (an export walks it).
        if (store::Recordset* recordset = dataSource(); recordset && index.isValid())
            recordset->moveTo(index.row());
        emit Click();
    });
    connect(m_model, &RecordsetModel::valueStored, this, [this](int row, int gridColumn) {
        if (store::Recordset* recordset = dataSource())
            recordset->moveTo(row);
        emit AfterColUpdate(gridColumn);
    });
}

void DataGrid::setDataSource(store::Recordset* recordset)
{
    m_model->setRecordset(recordset);
    followRecordsetPosition();
    // Widths from the heading and the first screenful only.
    const QFontMetrics metrics = m_view->fontMetrics();
    const int rowsMeasured = std::min(m_model->rowCount(), RowsMeasuredForWidth);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        int width = metrics.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString()) + 24;
        for (int row = 0; row < rowsMeasured; ++row)
            width = std::max(width, metrics.horizontalAdvance(m_model->cellText(row, column)) + 12);
        m_view->setColumnWidth(column, std::min(width, WidestColumnPixels));
    }
}

store::Recordset* DataGrid::dataSource() const { return m_model->recordset(); }

void DataGrid::refresh()
{
    m_model->reload();
    followRecordsetPosition();
}

void DataGrid::setColumns(QList<GridColumn> columns)
{
    m_model->setColumns(std::move(columns));
    followRecordsetPosition();
}

void DataGrid::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

QString DataGrid::caption() const { return m_caption->text(); }

void DataGrid::setAllowUpdate(bool allow) { m_model->setEditable(allow); }

bool DataGrid::allowUpdate() const { return m_model->isEditable(); }

QString DataGrid::columnText(int columnIndex) const
{
    const store::Recordset* recordset = dataSource();
    if (!recordset || !recordset->isOpen())
        return QString();
    return m_model->cellText(recordset->currentIndex(), columnIndex);
}

bool DataGrid::mayStartEdit(int gridColumn)
{
    bool cancel = false;
    emit BeforeColEdit(gridColumn, cancel);
    return !cancel;
}

void DataGrid::followRecordsetPosition()
{
    m_following = true;
    const store::Recordset* recordset = dataSource();
    const int row = recordset && recordset->isOpen() ? recordset->currentIndex() : -1;
    if (row >= 0 && row < m_model->rowCount()) {
        const int column = std::max(m_view->currentIndex().column(), 0);
        m_view->setCurrentIndex(m_model->index(row, std::min(column, m_model->columnCount() - 1)));
    } else {
        m_view->selectionModel()->clear();
    }
    m_following = false;
}

void DataGrid::currentRowChanged(int row)
{
    if (m_following)
        return;
    if (store::Recordset* recordset = dataSource(); recordset && recordset->isOpen() && row >= 0)
        recordset->moveTo(row);
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty()) {
            int code = key->text().at(0).unicode();
            emit KeyPress(code);
            if (code == 0)
                return true; // discarded: no cell changes
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace app

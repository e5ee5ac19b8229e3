#include "controls/DataGrid.h"

#include "app/FormServices.h"
#include "store/Recordset.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace app {

namespace {

// Column widths come from the heading and the first screenful of rows (at most this many),
// never from every row: a table of a hundred thousand rows must show at once.
constexpr int RowsMeasuredForWidth = 40;
constexpr int WidestColumnPixels = 320;

// A text's width as the sum of its characters' advances, each looked up once: laying out every
// text of the first screenful would cost as much as painting it. Kerning is left out, which the
// cell's margin covers; texts with surrogate pairs are laid out whole.
int textWidth(const QFontMetrics& metrics, const QString& text, QHash<char16_t, int>& advances)
{
    int width = 0;
    for (const QChar character : text) {
        if (character.isSurrogate())
            return metrics.horizontalAdvance(text);
        auto found = advances.constFind(character.unicode());
        if (found == advances.cend())
            found = advances.insert(character.unicode(), metrics.horizontalAdvance(character));
        width += *found;
    }
    return width;
}

QString editorText(const QWidget* editor)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text();
    const QMetaProperty user = editor->metaObject()->userProperty();
    return user.isValid() ? user.read(editor).toString() : QString();
}

// Row headings show the row's number. The view sizes its row heading column from the first
// and the last hundred headings, each laid out as text; numbers of as many digits are as wide,
// so one heading per digit count is measured (a grid of 100,000 rows shows at once).
class RowHeader : public QHeaderView {
public:
    explicit RowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
    {
        setSectionsClickable(true); // as the view's own row heading is
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        const qsizetype digits = QString::number(logicalIndex + 1).size();
        if (m_sizes.size() <= digits)
            m_sizes.resize(digits + 1);
        QSize& size = m_sizes[digits];
        if (!size.isValid()) {
            int first = 1;
            for (qsizetype digit = 1; digit < digits; ++digit)
                first *= 10;
            size = QHeaderView::sectionSizeFromContents(first - 1);
        }
        return size;
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_sizes.clear();
        QHeaderView::changeEvent(event);
    }

private:
    mutable QList<QSize> m_sizes; // by digit count
};

} // namespace

// Cell editors: the grid sees what is typed into them, a masked column's editor hides what is
// typed, and the typed text goes to the grid, which tells the window once the editor has closed.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(DataGrid* grid, QObject* parent) : QStyledItemDelegate(parent), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (!editor)
            return nullptr;
        editor->installEventFilter(m_grid);
        editor->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && m_grid->m_model->isMasked(index.column()))
            line->setEchoMode(QLineEdit::Password);
        m_grid->m_editor = editor;
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        m_grid->storeEdit(index, editorText(editor));
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && m_grid->m_model->isMasked(index.column()))
            line->clear(); // the typed secret does not wait in the closing editor
    }

private:
    DataGrid* m_grid;
};

// The view asks its grid before an edit starts and about every typed character, and tells the
// grid when an editor has closed.
class DataGridView : public QTableView {
public:
    explicit DataGridView(DataGrid* grid) : QTableView(grid), m_grid(grid) {}

    // Typing never jumps to a row whose text starts with the typed letters: the current row
    // is the recordset's, and moves only by a click or a cursor key.
    void keyboardSearch(const QString&) override {}

    bool isEditing() const { return state() == EditingState; }

    bool commitOpenEditor(QWidget* editor)
    {
        commitData(editor);
        const bool refused = m_grid->m_finished.outcome == RecordsetModel::EditOutcome::Refused;
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return !refused;
    }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // Only triggers that open an editor ask; the others just move or select.
        const bool opensEditor = index.isValid() && (model()->flags(index) & Qt::ItemIsEditable) &&
                                 state() != EditingState &&
                                 (trigger == AllEditTriggers || (editTriggers() & trigger));
        if (!opensEditor)
            return QTableView::edit(index, trigger, event);
        const QPersistentModelIndex asked(index); // the owner may show another recordset meanwhile
        if (!m_grid->mayStartEdit(index.column()) || !asked.isValid())
            return false;
        return QTableView::edit(asked, trigger, event);
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        const DataGrid::FinishedEdit finished = m_grid->takeFinishedEdit();
        m_grid->m_editor = nullptr;
        // First the editor goes, so that nothing the window does next (a message box, another
        // data source) can make it lose the focus and store a second time.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        const QPointer<DataGridView> alive(this);
        const quint64 resets = m_grid->m_resets;
        m_grid->tellFinishedEdit(finished);
        // A refused value keeps the cell current; after a new data source the old cell is gone.
        if (!alive || finished.outcome == RecordsetModel::EditOutcome::Refused || resets != m_grid->m_resets)
            return;
        if (hint != QAbstractItemDelegate::NoHint)
            QTableView::closeEditor(nullptr, hint); // only the move to the next cell
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->text().isEmpty()) {
            QTableView::keyPressEvent(event);
            return;
        }
        const QString kept = m_grid->keptCharacters(event->text());
        if (kept.isEmpty()) {
            event->accept(); // discarded: no editor opens and no cell changes
            return;
        }
        // An editor that this key opens gets the key too; it has been asked about already.
        const QScopedValueRollback<bool> asked(m_grid->m_keysAsked, true);
        if (kept == event->text()) {
            QTableView::keyPressEvent(event);
            return;
        }
        QKeyEvent replaced(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat(),
                           quint16(event->count()));
        QTableView::keyPressEvent(&replaced);
        event->setAccepted(replaced.isAccepted());
    }

    // Text composed with an input method (Chinese) is asked about like typed characters.
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        const QString commit = event->commitString();
        if (commit.isEmpty()) {
            QTableView::inputMethodEvent(event);
            return;
        }
        const QString kept = m_grid->keptCharacters(commit);
        const QScopedValueRollback<bool> asked(m_grid->m_keysAsked, true);
        if (kept == commit) {
            QTableView::inputMethodEvent(event);
            return;
        }
        QInputMethodEvent replaced(event->preeditString(), event->attributes());
        replaced.setCommitString(kept, event->replacementStart(), event->replacementLength());
        QTableView::inputMethodEvent(&replaced);
        event->setAccepted(replaced.isAccepted());
    }

    void focusInEvent(QFocusEvent* event) override
    {
        // The view makes its first cell current when it gets the focus without a current cell;
        // the grid shows no current row until the user picks one, as the recordset has none.
        const QScopedValueRollback<bool> following(m_grid->m_following, true);
        const bool hadCurrent = currentIndex().isValid();
        QTableView::focusInEvent(event);
        if (!hadCurrent && currentIndex().isValid())
            selectionModel()->clearCurrentIndex();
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

    auto* view = new DataGridView(this);
    m_view = view;
    m_view->setObjectName(QStringLiteral("gridView"));
    m_view->setAccessibleName(QStringLiteral("数据表格"));
    m_caption->setBuddy(m_view);
    m_model = new RecordsetModel(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new GridDelegate(this, m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_view->setWordWrap(false);
    m_view->setVerticalHeader(new RowHeader(m_view));
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setFocusProxy(m_view);
    layout->addWidget(m_view);

    connect(
        m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { currentRowChanged(current.isValid() ? current.row() : -1); });
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // The recordset may have moved since the row became current (an export walks it).
        if (store::Recordset* recordset = dataSource(); recordset && recordset->isOpen() && index.isValid())
            recordset->moveTo(index.row());
        emit Click();
    });
    connect(m_view->verticalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::rowHeaderClicked);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::HeadClick);
    // The headers rebuild their sections on a reset (connected before this, by setModel).
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &DataGrid::rememberLayout);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::restoreOrFitColumnWidths);
    // A width the user sets is kept as it is, rows or none.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_sizingColumns)
            m_widthsFromRows = true;
    });
}

DataGrid::~DataGrid()
{
    // A window's recordset usually goes before its child widgets do: forget it, so that an
    // open cell editor losing the focus as it is destroyed cannot store into it.
    m_model->setRecordset(nullptr);
}

DataGridView* DataGrid::gridView() const
{
    return static_cast<DataGridView*>(m_view);
}

void DataGrid::setDataSource(store::Recordset* recordset)
{
    m_model->setRecordset(recordset);
    followRecordsetPosition();
}

store::Recordset* DataGrid::dataSource() const
{
    return m_model->recordset();
}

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

void DataGrid::setSortIndicator(int columnIndex, Qt::SortOrder order)
{
    QHeaderView* header = m_view->horizontalHeader();
    header->setSortIndicatorShown(columnIndex >= 0);
    header->setSortIndicator(columnIndex, order);
}

void DataGrid::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
    m_view->setAccessibleName(caption.isEmpty() ? QStringLiteral("数据表格") : caption);
}

QString DataGrid::caption() const
{
    return m_caption->text();
}

void DataGrid::setAllowUpdate(bool allow)
{
    m_model->setEditable(allow);
}

bool DataGrid::allowUpdate() const
{
    return m_model->isEditable();
}

QString DataGrid::columnText(int columnIndex) const
{
    const store::Recordset* recordset = dataSource();
    if (!recordset || !recordset->isOpen())
        return QString();
    return m_model->cellText(recordset->currentIndex(), columnIndex);
}

bool DataGrid::commitEdit()
{
    if (!m_editor || !gridView()->isEditing())
        return true;
    return gridView()->commitOpenEditor(m_editor);
}

bool DataGrid::mayStartEdit(int gridColumn)
{
    bool cancel = false;
    emit BeforeColEdit(gridColumn, cancel);
    return !cancel;
}

void DataGrid::storeEdit(const QModelIndex& index, const QString& typed)
{
    QString refusal;
    const RecordsetModel::EditOutcome outcome = m_model->storeTyped(index, typed, &refusal);
    m_finished = FinishedEdit{outcome, index.row(), index.column(), refusal};
}

DataGrid::FinishedEdit DataGrid::takeFinishedEdit()
{
    return std::exchange(m_finished, FinishedEdit{});
}

void DataGrid::tellFinishedEdit(const FinishedEdit& edit)
{
    switch (edit.outcome) {
    case RecordsetModel::EditOutcome::Stored:
        // The edited row is the recordset's current row, whatever moved the recordset meanwhile.
        if (store::Recordset* recordset = dataSource();
            recordset && recordset->isOpen() && edit.row < recordset->recordCount())
            recordset->moveTo(edit.row);
        emit AfterColUpdate(edit.column);
        break;
    case RecordsetModel::EditOutcome::Refused:
        ShowMsg(edit.refusal, MsgInformation);
        break;
    case RecordsetModel::EditOutcome::Unchanged:
        break;
    }
}

QString DataGrid::keptCharacters(const QString& typed)
{
    QString kept;
    for (const uint character : typed.toUcs4()) {
        int code = int(character);
        emit KeyPress(code);
        if (code > 0 && code <= 0x10FFFF) {
            const char32_t replaced = char32_t(code);
            kept += QString::fromUcs4(&replaced, 1);
        }
    }
    return kept;
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && filterEditorInput(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Keys and composed text typed into an open cell editor, asked about as the view asks.
bool DataGrid::filterEditorInput(QObject* editor, QEvent* event)
{
    if (m_keysAsked || !static_cast<QWidget*>(editor)->isEnabled())
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().isEmpty())
            return false;
        const QString kept = keptCharacters(key->text());
        if (kept == key->text())
            return false;
        if (!kept.isEmpty()) {
            QKeyEvent replaced(key->type(), key->key(), key->modifiers(), kept, key->isAutoRepeat(),
                               quint16(key->count()));
            const QScopedValueRollback<bool> asked(m_keysAsked, true);
            QCoreApplication::sendEvent(editor, &replaced);
        }
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        const auto* input = static_cast<QInputMethodEvent*>(event);
        if (input->commitString().isEmpty())
            return false;
        const QString kept = keptCharacters(input->commitString());
        if (kept == input->commitString())
            return false;
        QInputMethodEvent replaced(input->preeditString(), input->attributes());
        replaced.setCommitString(kept, input->replacementStart(), input->replacementLength());
        const QScopedValueRollback<bool> asked(m_keysAsked, true);
        QCoreApplication::sendEvent(editor, &replaced);
        return true;
    }
    return false;
}

void DataGrid::followRecordsetPosition()
{
    const QScopedValueRollback<bool> following(m_following, true);
    const store::Recordset* recordset = dataSource();
    const int row = recordset && recordset->isOpen() ? recordset->currentIndex() : -1;
    if (row >= 0 && row < m_model->rowCount() && m_model->columnCount() > 0) {
        const int column = std::clamp(m_currentColumnBeforeReset, 0, m_model->columnCount() - 1);
        m_view->setCurrentIndex(m_model->index(row, column));
    } else {
        m_view->selectionModel()->clear();
    }
}

void DataGrid::currentRowChanged(int row)
{
    if (m_following)
        return;
    if (store::Recordset* recordset = dataSource();
        recordset && recordset->isOpen() && row >= 0 && row < m_model->rowCount())
        recordset->moveTo(row);
}

// A click on a row's heading picks the row as a click on one of its cells does.
void DataGrid::rowHeaderClicked(int row)
{
    const quint64 resets = m_resets;
    commitEdit(); // before the row changes under an open editor
    if (resets != m_resets || row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0)
        return;
    const int column = std::max(m_view->currentIndex().column(), 0);
    m_view->setCurrentIndex(m_model->index(row, column));
    if (store::Recordset* recordset = dataSource(); recordset && recordset->isOpen())
        recordset->moveTo(row);
    emit Click();
}

void DataGrid::rememberLayout()
{
    ++m_resets;
    // Until the widths are set again, a section resized is the headings rebuilding, not the user.
    m_sizingColumns = true;
    m_editor = nullptr; // the view drops an open editor without storing it
    m_finished = FinishedEdit{};
    m_currentColumnBeforeReset = std::max(m_view->currentIndex().column(), 0);
    m_headingsBeforeReset.clear();
    m_widthsBeforeReset.clear();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        m_headingsBeforeReset.append(m_model->headerData(column, Qt::Horizontal).toString());
        m_widthsBeforeReset.append(m_view->columnWidth(column));
    }
}

// The same columns shown again keep the widths they had (the user may have set them), unless
// those were measured on headings alone and rows have arrived since; other columns are measured
// by their heading and the first screenful of rows.
void DataGrid::restoreOrFitColumnWidths()
{
    const auto sized = qScopeGuard([this] { m_sizingColumns = false; });
    QStringList headings;
    for (int column = 0; column < m_model->columnCount(); ++column)
        headings.append(m_model->headerData(column, Qt::Horizontal).toString());
    const bool measuredOnRows = m_widthsFromRows || m_model->rowCount() == 0;
    if (!headings.isEmpty() && headings == m_headingsBeforeReset && measuredOnRows) {
        for (int column = 0; column < headings.size(); ++column)
            m_view->setColumnWidth(column, m_widthsBeforeReset[column]);
        return;
    }
    const QFontMetrics metrics = m_view->fontMetrics();
    const int rowsOnScreen = height() / std::max(m_view->verticalHeader()->defaultSectionSize(), 1) + 1;
    const int rowsMeasured = std::min({m_model->rowCount(), rowsOnScreen, RowsMeasuredForWidth});
    QHash<char16_t, int> advances;
    for (int column = 0; column < headings.size(); ++column) {
        int width = metrics.horizontalAdvance(headings[column]) + 24;
        for (int row = 0; row < rowsMeasured; ++row)
            width = std::max(width, textWidth(metrics, m_model->cellText(row, column), advances) + 12);
        m_view->setColumnWidth(column, std::min(width, WidestColumnPixels));
    }
    m_widthsFromRows = rowsMeasured > 0;
}

} // namespace app

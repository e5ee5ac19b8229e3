/*
 * Shows the score changes of one owner in a read-only grid. showOwner reads the matching history
 * entries, changesTable turns them into an in-memory table, and a Recordset made from it feeds the
 * grid. The grid only points at that recordset, so the window must keep it alive for as long as
 * the grid shows it, both when the owner changes and when the window is destroyed.
 */
#include "windows/frmScoreHistory.h"

#include "app/FormServices.h"
#include "app/ScoreChanges.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "controls/FormBuilder.h"
#include "store/Recordset.h"
#include "store/ScoreTables.h"
#include "store/StoreError.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace app {

namespace {

// The columns the window shows, in order.
const char* const ShownColumns[] = {"时间", "旧分数", "新分数", "用户"};

// A missing score becomes a null value, which keeps it apart from a score stored as empty text.
store::Value textOrNull(const std::optional<std::string>& text)
{
    return text ? store::Value::text(*text) : store::Value();
}

// The entries as a table of text columns, in the order given.
store::Table changesTable(const std::vector<store::HistoryEntry>& entries)
{
    store::Table table;
    for (const char* name : ShownColumns) {
        store::Column column;
        column.name = name;
        column.xmlName = name;
        table.schema.columns.push_back(std::move(column));
    }
    // The four values follow the order of ShownColumns; a column added or moved there needs the
    // same change here.
    for (const store::HistoryEntry& entry : entries)
        table.rows.emplace_back(
            std::vector<store::Value>{store::Value::text(entry.time), textOrNull(entry.oldScore),
                                      textOrNull(entry.newScore), store::Value::text(entry.user)});
    return table;
}

} // namespace

frmScoreHistory::frmScoreHistory(QWidget* owner) : QWidget(owner, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmScoreHistory"));
    setWindowTitle(QStringLiteral("修改记录"));
    // Closing deletes the window, so it must be created with new, and a plain pointer to it is
    // invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(twipsToPixels(6600, 4200));
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblOwner"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dgHistory"));
    m_grid->setAllowUpdate(false);
    m_grid->setAccessibleName(QStringLiteral("修改记录"));
    m_grid->view()->setAccessibleName(QStringLiteral("修改记录"));
    m_title->setBuddy(m_grid);
    // The position stays at 0, 0 because the layout below places the button.
    m_close = addButton(this, QStringLiteral("isBClose"), QStringLiteral("关闭"), QRect(0, 0, 1215, 375));
    m_close->setAccessibleName(m_close->text());
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    // Its caption ends with the credit as every other one does.
    AppendCredit();
}

// m_changes is destroyed before the QWidget base deletes the child widgets, so without this step
// the grid would briefly outlive the recordset it points to.
frmScoreHistory::~frmScoreHistory()
{
    // The grid does not own what it shows.
    m_grid->setDataSource(nullptr);
}

bool frmScoreHistory::showOwner(const store::ScoreOwner& owner)
{
    std::vector<store::HistoryEntry> entries;
    bool read = true;
    try {
        // The entries are shown in the order they are returned; nothing here sorts them.
        entries = store::readScoreHistory(
            [&owner](const store::HistoryEntry& entry) { return store::isHistoryOf(entry, owner); });
    } catch (const store::StoreError& error) {
        ShowMsg(tableProblemMessage(store::historytable::Table, error), MsgInformation);
        // The entries are still empty here, and the code goes on, so rows of an owner shown
        // earlier do not stay under the new title. The result tells the caller a failed read from
        // an empty history.
        read = false;
    }
    auto changes = std::make_unique<store::Recordset>(changesTable(entries));
    // The grid moves to the new recordset first, because the assignment to m_changes frees the old
    // one.
    m_grid->setDataSource(changes.get());
    m_changes = std::move(changes);
    const QString whose = ownerText(owner);
    m_title->setText(entries.empty() ? QStringLiteral("%1 没有修改记录").arg(whose)
                                     : QStringLiteral("%1 的修改记录(最新的在前):").arg(whose));
    return read;
}

} // namespace app

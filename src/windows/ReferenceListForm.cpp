#include "windows/ReferenceListForm.h"

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/ReferenceRules.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/FormBuilder.h"
#include "controls/usrBar.h"
#include "store/FieldText.h"
#include "store/Recordset.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"
#include "windows/SubjectLockMenu.h"

#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>

namespace app {

namespace {

const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");
const char* const IdColumn = "id";

// The image list's one picture: a 16 x 16 index card, drawn on the mask colour (light grey)
// so that the grey shows the list's background.
QIcon smallIcon()
{
    const QColor mask(192, 192, 192);
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(mask);
    QPainter painter(&image);
    painter.setPen(QColor(0, 0, 128));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(1, 2, 13, 11);
    painter.fillRect(2, 3, 12, 3, QColor(0, 0, 128));
    painter.setPen(QColor(0, 128, 128));
    for (int y = 8; y <= 11; y += 3)
        painter.drawLine(4, y, 12, y);
    painter.end();
    QPixmap picture = QPixmap::fromImage(image);
    picture.setMask(picture.createMaskFromColor(mask, Qt::MaskInColor));
    return QIcon(picture);
}

QString textOf(const store::Recordset& recordset, int columnIndex)
{
    return QString::fromStdString(
        store::fieldText(recordset.column(columnIndex), recordset.field(columnIndex)));
}

store::Value textValue(const QString& text)
{
    return store::Value::text(text.toStdString());
}

// The size of the window as its frame sees it: the sub-window that holds it in the main window.
QSize outerSize(const QWidget* form)
{
    if (auto* sub = qobject_cast<const QMdiSubWindow*>(form->parentWidget()))
        return sub->size();
    return form->frameGeometry().size();
}

} // namespace

const ReferenceListConfig& ReferenceListConfig::classList()
{
    static const ReferenceListConfig config{
        QStringLiteral("frmClass"),
        QStringLiteral("班级信息管理"),
        QStringLiteral("班级名称"),
        QStringLiteral("班级列表"),
        "tblClass",
        "班级名称",
        classNames().duplicateMessage,
        false,
        false,
    };
    return config;
}

const ReferenceListConfig& ReferenceListConfig::subjectList()
{
    static const ReferenceListConfig config{
        QStringLiteral("frmSubject"),
        QStringLiteral("科目信息管理"),
        QStringLiteral("科目名称"),
        QStringLiteral("科目列表"),
        "tblSubject",
        "科目",
        subjectNames().duplicateMessage,
        true,
        true,
    };
    return config;
}

ReferenceListForm::ReferenceListForm(const ReferenceListConfig& config, QWidget* parent)
    : ChildForm(parent), m_config(config), m_smallIcon(smallIcon())
{
    setObjectName(m_config.windowName);
    setWindowTitle(m_config.caption);
    resize(twipsToPixels(8235, 5355));
    buildControls();
}

ReferenceListForm::~ReferenceListForm() = default;

void ReferenceListForm::buildControls()
{
    // Created in layout order, which is the order the required-field check walks.
    m_label = addLabel(this, QStringLiteral("Label1"), m_config.label, QRect(120, 120, 735, 255));

    m_nameBox = new QLineEdit(QStringLiteral("ClassName"), this);
    m_nameBox->setObjectName(QStringLiteral("txtClassName"));
    m_nameBox->setGeometry(twipsRect(1200, 120, 1815, 270));
    setTag(m_nameBox, QStringLiteral("1"));
    nameFieldByLabel(m_label, m_nameBox);

    m_bar = new usrBar(this);
    m_bar->setObjectName(QStringLiteral("usrBar1"));
    m_bar->move(twipsToPixels(3120), twipsToPixels(120));
    m_bar->setAccessibleName(QStringLiteral("记录操作"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lvw"));
    m_list->setAccessibleName(m_config.listName);
    m_list->setGeometry(twipsRect(240, 960, 4695, 3135));
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setIconSize(QSize(16, 16));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);

    if (m_config.scoreLocks)
        new SubjectLockMenu(m_list);

    connect(m_list, &QListWidget::itemClicked, this, &ReferenceListForm::itemClicked);
    // Enter on the current item does what a click does, for the keyboard.
    connect(m_list, &QListWidget::itemActivated, this, &ReferenceListForm::itemClicked);
    connect(m_bar, &usrBar::AddNew, this, &ReferenceListForm::addNew);
    connect(m_bar, &usrBar::DelData, this, &ReferenceListForm::delData);
    connect(m_bar, &usrBar::Save, this, &ReferenceListForm::save);
}

bool ReferenceListForm::loadForm()
{
    // Ordinary users may not change the lists; a level that is not a known one is refused too.
    const std::optional<int> level = currentUserLevelNumber();
    if (level != 1 && level != 2) {
        ShowMsg(AccessDenied, MsgInformation);
        return false;
    }
    FitChild(this);
    ListViewLoadData();
    // A table that cannot be read has been explained; the window has nothing to show.
    return m_recordset != nullptr;
}

void ReferenceListForm::ListViewLoadData()
{
    m_list->clear();
    m_keys.clear();
    m_recordset.reset(); // before the file is read again: never two copies at once
    m_recordset = openTableOrExplain(m_config.table, {IdColumn, m_config.nameColumn});
    if (!m_recordset)
        return;
    const int idIndex = m_recordset->fieldIndex(IdColumn);
    const int nameIndex = m_recordset->fieldIndex(m_config.nameColumn);
    for (; !m_recordset->atEnd() && !m_recordset->atBeginning(); m_recordset->moveNext()) {
        // The "a" makes the key a name rather than a position; the item click strips it again.
        addItem(QStringLiteral("a") + textOf(*m_recordset, idIndex), textOf(*m_recordset, nameIndex));
    }
}

// A key the list already holds is refused, as the list view refuses it.
bool ReferenceListForm::addItem(const QString& key, const QString& text)
{
    if (m_keys.contains(key))
        return false;
    m_keys.insert(key);
    auto* item = new QListWidgetItem(m_smallIcon, text, m_list);
    item->setData(KeyRole, key);
    return true;
}

void ReferenceListForm::itemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    m_nameBox->setText(item->text());
    QString id = item->data(KeyRole).toString();
    id.remove(QLatin1Char('a'));
    setTag(this, id);
}

void ReferenceListForm::addNew()
{
    m_nameBox->clear();
    // The bar disables 新增 next; without this the focus would fall to 取消.
    m_nameBox->setFocus(Qt::OtherFocusReason);
}

void ReferenceListForm::delData()
{
    const QString name = m_nameBox->text();
    if (!m_bar->DelInfo(QStringLiteral("名称:") + name)) {
        if (m_config.reloadAfterDeclinedDelete)
            ListViewLoadData();
        return;
    }
    if (!ensureRecordset())
        return;
    auto before = std::make_unique<store::Recordset>(*m_recordset);
    try {
        // Every row named as the box says goes, whichever item was clicked.
        store::deleteMatchingRows(*m_recordset, m_config.nameColumn, name.toStdString());
    } catch (const store::StoreError& error) {
        m_recordset = std::move(before);
        ShowMsg(tableProblemMessage(m_config.table, error), MsgInformation);
        return;
    }
    if (commitAndSave(std::move(before)))
        ListViewLoadData();
}

void ReferenceListForm::save()
{
    if (!CheckRequired(this)) {
        m_bar->SaveStatic(false);
        return;
    }
    const QString name = m_nameBox->text();
    bool done = true;
    if (m_bar->CurrentSate() == usrBar::Editing)
        done = renameSelected(name);
    else if (m_bar->CurrentSate() == usrBar::Adding)
        done = addName(name);
    if (!done) {
        // Nothing was written: the bar keeps its mode so that 保存 can be tried again.
        m_bar->SaveStatic(false);
        return;
    }
    // A refused duplicate ends the add as well.
    m_bar->SaveStatic(true);
    ListViewLoadData();
}

bool ReferenceListForm::renameSelected(const QString& name)
{
    if (!ensureRecordset())
        return false;
    const std::optional<store::Value> value = nameValue(name);
    if (!value)
        return false;
    const QString selectedId = tagOf(this);
    auto before = std::make_unique<store::Recordset>(*m_recordset);
    const int idIndex = m_recordset->fieldIndex(IdColumn);
    const int nameIndex = m_recordset->fieldIndex(m_config.nameColumn);
    // Every row with the id, also those the list does not show; none before a click.
    for (m_recordset->moveFirst(); !selectedId.isEmpty() && !m_recordset->atEnd(); m_recordset->moveNext()) {
        if (!m_recordset->field(idIndex).isNull() && textOf(*m_recordset, idIndex) == selectedId)
            m_recordset->setField(nameIndex, *value);
    }
    return commitAndSave(std::move(before));
}

bool ReferenceListForm::holdsName(const QString& name) const
{
    return app::holdsName(*m_recordset, m_config.nameColumn, name.toStdString());
}

bool ReferenceListForm::addName(const QString& name)
{
    if (!ensureRecordset())
        return false;
    // Exact and case-sensitive: "一班 " and "一班" are two classes.
    if (holdsName(name)) {
        ShowMsg(m_config.duplicateMessage, MsgInformation);
        return true;
    }
    const std::optional<store::Value> value = nameValue(name);
    if (!value)
        return false;
    auto before = std::make_unique<store::Recordset>(*m_recordset);
    try {
        const std::int64_t id = store::nextId(*m_recordset); // the last row's id plus one, on purpose
        m_recordset->addNew();
        m_recordset->setField(IdColumn, store::Value::integer(id));
        m_recordset->setField(m_config.nameColumn, *value);
        m_recordset->update();
    } catch (const store::StoreError& error) {
        // An id the table's column cannot hold: the table, not the name, is the problem.
        m_recordset = std::move(before);
        ShowMsg(tableProblemMessage(m_config.table, error), MsgInformation);
        return false;
    }
    // The name is tested again on the table as it stands, with the rows of other runs: the new
    // row is the last one there.
    const std::string added = name.toStdString();
    const std::string duplicate = m_config.duplicateMessage.toStdString();
    const std::string nameColumn = m_config.nameColumn;
    return commitAndSave(std::move(before), [added, duplicate, nameColumn](const store::Recordset& merged) {
        const int nameIndex = merged.fieldIndex(nameColumn);
        const store::Column& column = merged.column(nameIndex);
        for (int row = 0; row + 1 < merged.recordCount(); ++row) {
            if (listedName(column, merged.valueAt(row, nameIndex)) == added)
                return duplicate;
        }
        return std::string();
    });
}

// The name as the name column holds it; no value, after the message, when the column cannot
// hold it (a name longer than the column allows).
std::optional<store::Value> ReferenceListForm::nameValue(const QString& name)
{
    const store::Column& column = m_recordset->column(m_recordset->fieldIndex(m_config.nameColumn));
    try {
        return column.convertForAssignment(textValue(name));
    } catch (const store::StoreError& error) {
        ShowMsg(refusedValueMessage(m_config.label, name, column, error), MsgInformation);
        m_nameBox->setFocus();
        return std::nullopt;
    }
}

// The window works on the table as last loaded; after a load that failed it tries again.
bool ReferenceListForm::ensureRecordset()
{
    if (!m_recordset)
        ListViewLoadData();
    return m_recordset != nullptr;
}

// Saves the recordset's changes onto the table as it stands: never over a file that went away
// or was damaged meanwhile. When the table cannot be used or the disk refuses, the recordset
// goes back to `before` (what the file still holds), so a second 保存 starts afresh; after a
// conflict the list shows the table as it stands. A name that another run added meanwhile ends
// the add as a duplicate does.
bool ReferenceListForm::commitAndSave(std::unique_ptr<store::Recordset> before,
                                      const store::WholeTableCheck& check)
{
    SavedChanges saved =
        saveChangesOrExplain(*m_recordset, m_config.table, check, {IdColumn, m_config.nameColumn});
    m_recordset = saved.fresh ? std::move(saved.fresh) : std::move(before);
    if (saved.outcome == SavedChanges::Outcome::Conflict)
        ListViewLoadData();
    return saved.saved() || saved.outcome == SavedChanges::Outcome::Refused;
}

void ReferenceListForm::placeListView()
{
    // Twips throughout. A window too small for a size skips that step; the others still apply.
    const QSize outer = outerSize(this);
    const int barTop = pixelsToTwips(m_bar->y());
    const int top = barTop + pixelsToTwips(m_bar->height());
    const int width = pixelsToTwips(outer.width()) - 500;
    const int height = pixelsToTwips(outer.height()) - barTop - 1000;
    QRect place = m_list->geometry();
    place.moveTop(twipsToPixels(top));
    if (width >= 0)
        place.setWidth(twipsToPixels(width));
    if (height >= 0)
        place.setHeight(twipsToPixels(height));
    m_list->setGeometry(place);
}

void ReferenceListForm::resizeEvent(QResizeEvent* event)
{
    ChildForm::resizeEvent(event);
    placeListView();
}

void ReferenceListForm::showEvent(QShowEvent* event)
{
    ChildForm::showEvent(event);
    placeListView();
}

void ReferenceListForm::closeEvent(QCloseEvent* event)
{
    // Only what this window changed and has not saved goes onto the table as it stands, so that
    // rows other runs saved since the last load stay; with nothing pending the file is left
    // alone. A close that comes twice writes once.
    if (m_recordset) {
        if (!store::pendingChanges(*m_recordset).empty())
            saveChangesOrExplain(*m_recordset, m_config.table, {}, {IdColumn, m_config.nameColumn});
        m_recordset.reset();
    }
    event->accept();
}

} // namespace app

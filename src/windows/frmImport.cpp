/*
 * Lets the user pick a spreadsheet file, shows what importing it would do, and writes the rows
 * once the user confirms. A new file, sheet, content kind or option leads through preview() to
 * planFromFile(), which builds an ImportPlan, and showPlan(), which hands it to the grid's model.
 * The window owns the plan on show and the model only points at it, so the model must be switched
 * before a plan is freed. Importing plans the file a second time and goes on only if the result
 * equals the plan on show.
 */
#include "windows/frmImport.h"

#include "app/FormServices.h"
#include "app/ImportApply.h"
#include "app/ImportTemplate.h"
#include "app/LoginState.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/FormBuilder.h"
#include "export/ExportToExcel.h"
#include "export/WorkbookWriter.h"
#include "import/ReadError.h"
#include "import/SheetFile.h"
#include "store/ScoreHistory.h"
#include "store/ScoreTables.h"
#include "windows/ImportPreviewModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace app {

namespace {

const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");

// The chooser used unless another is set; a cancelled dialog gives an empty path, which
// chooseFile() takes as "change nothing".
QString chooseWithFileDialog(QWidget* parent, const QString& folder)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("选择要导入的文件"), folder,
                                        spreadsheet::fileDialogFilter());
}

// Returns a reference, so setImportFileChooser() can swap the chooser in place; the static is
// built on first use.
ImportFileChooser& chooserSlot()
{
    static ImportFileChooser chooser = chooseWithFileDialog;
    return chooser;
}

// The same rows with the same statuses and reasons: what the clerk saw is what would be written.
bool samePreview(const ImportPlan& shown, const ImportPlan& fresh)
{
    // The equal row counts checked here also keep the index below in range for both plans.
    if (shown.refusal != fresh.refusal || shown.rows.size() != fresh.rows.size() ||
        shown.createdNames != fresh.createdNames)
        return false;
    for (std::size_t row = 0; row < shown.rows.size(); ++row) {
        const PreviewRow& a = shown.rows[row];
        const PreviewRow& b = fresh.rows[row];
        // Each row's values are asked of its own plan. A row whose status and reason stayed the
        // same but whose values differ still counts as a change.
        if (a.sheetRow != b.sheetRow || a.status != b.status || a.reason != b.reason ||
            shown.valuesOf(a) != fresh.valuesOf(b))
            return false;
    }
    return true;
}

// A push button of the kit; screen readers read its caption.
QPushButton* addBarButton(QWidget* parent, const char* objectName, const QString& caption)
{
    return addButton(parent, QString::fromLatin1(objectName), caption, QRect(0, 0, 1215, 375));
}

} // namespace

// Returns the chooser that was set before, so the caller can put it back. An empty argument
// restores the file dialog, so the slot always holds something chooseFile() can call.
ImportFileChooser setImportFileChooser(ImportFileChooser chooser)
{
    if (!chooser)
        chooser = chooseWithFileDialog;
    return std::exchange(chooserSlot(), std::move(chooser));
}

frmImport::frmImport(QWidget* parent) : ChildForm(parent)
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("数据导入"));
    resize(twipsToPixels(11295, 5415));
    buildLayout();
}

// Members are destroyed before the QWidget base deletes the child objects, so the model outlives
// m_plan and would otherwise be left pointing at a freed plan.
frmImport::~frmImport()
{
    // The grid's model reads the plan: it lets go first.
    m_model->setPlan(nullptr);
}

void frmImport::buildLayout()
{
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("txtFile"));
    m_file->setReadOnly(true);
    m_file->setPlaceholderText(QStringLiteral("请选择 .xlsx、.xls、.csv 或 .txt 文件"));
    QLabel* fileLabel =
        addLabel(this, QStringLiteral("lblFile"), QStringLiteral("文件(&F):"), QRect(), m_file);
    m_choose = addBarButton(this, "isBChoose", QStringLiteral("选择文件(&O)..."));
    m_choose->setAccessibleDescription(QStringLiteral("选择要导入的表格文件"));

    m_sheet = new QComboBox(this);
    m_sheet->setObjectName(QStringLiteral("comSheet"));
    m_sheet->setEnabled(false);
    QLabel* sheetLabel =
        addLabel(this, QStringLiteral("lblSheet"), QStringLiteral("工作表(&S):"), QRect(), m_sheet);

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("comKind"));
    // The kind travels as item data and kind() reads it from there, so the order of the entries
    // carries no meaning.
    for (const ImportKindInfo& info : importKinds())
        m_kind->addItem(info.caption, int(info.kind));
    QLabel* kindLabel =
        addLabel(this, QStringLiteral("lblKind"), QStringLiteral("文件内容(&K):"), QRect(), m_kind);

    // Screen readers read each choice's caption, and what it does when left unticked.
    m_update = new QCheckBox(QStringLiteral("更新已有的学生和成绩(&U)"), this);
    m_update->setObjectName(QStringLiteral("chkUpdate"));
    m_update->setAccessibleDescription(QStringLiteral("不选时跳过库中已有的学号和已录入的成绩"));
    m_createMissing = new QCheckBox(QStringLiteral("新建缺少的班级和科目(&C)"), this);
    m_createMissing->setObjectName(QStringLiteral("chkCreateMissing"));
    m_createMissing->setAccessibleDescription(QStringLiteral("不选时,库中没有的班级和科目是错误"));
    m_skipErrors = new QCheckBox(QStringLiteral("跳过有错误的行(&E)"), this);
    m_skipErrors->setObjectName(QStringLiteral("chkSkipErrors"));
    m_skipErrors->setAccessibleDescription(QStringLiteral("不选时,只要还有错误的行就不导入任何数据"));

    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("lblCounts"));
    m_counts->setWordWrap(true);
    m_counts->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_model = new ImportPreviewModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("dgPreview"));
    m_grid->setModel(m_model);
    m_grid->setAccessibleName(QStringLiteral("导入预览"));
    m_grid->setAccessibleDescription(QStringLiteral("文件中每一行导入后的样子、状态和说明"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    QLabel* gridLabel =
        addLabel(this, QStringLiteral("lblPreview"), QStringLiteral("预览(&P):"), QRect(), m_grid);
    m_counts->setBuddy(m_grid);

    m_import = addBarButton(this, "isBImport", QStringLiteral("导入(&I)"));
    m_template = addBarButton(this, "isBTemplate", QStringLiteral("下载模板(&T)"));
    m_template->setAccessibleDescription(QStringLiteral("在文档文件夹中保存一个只有表头的空白工作簿"));
    m_close = addBarButton(this, "isBClose", QStringLiteral("关闭"));

    // The file box spans columns 1 to 3, above both the sheet and the kind box; columns 1 and 3
    // share the spare width equally.
    auto* choices = new QGridLayout;
    choices->addWidget(fileLabel, 0, 0);
    choices->addWidget(m_file, 0, 1, 1, 3);
    choices->addWidget(m_choose, 0, 4);
    choices->addWidget(sheetLabel, 1, 0);
    choices->addWidget(m_sheet, 1, 1);
    choices->addWidget(kindLabel, 1, 2);
    choices->addWidget(m_kind, 1, 3);
    choices->setColumnStretch(1, 1);
    choices->setColumnStretch(3, 1);

    auto* options = new QHBoxLayout;
    options->addWidget(m_update);
    options->addWidget(m_createMissing);
    options->addWidget(m_skipErrors);
    options->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_import);
    buttons->addWidget(m_template);
    buttons->addStretch();
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addLayout(options);
    layout->addWidget(gridLabel);
    // The only stretch factor in this layout: extra window height goes to the preview.
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_counts);
    layout->addLayout(buttons);

    setTabOrder(m_choose, m_sheet);
    setTabOrder(m_sheet, m_kind);
    setTabOrder(m_kind, m_update);
    setTabOrder(m_update, m_createMissing);
    setTabOrder(m_createMissing, m_skipErrors);
    setTabOrder(m_skipErrors, m_grid);
    setTabOrder(m_grid, m_import);
    setTabOrder(m_import, m_template);
    setTabOrder(m_template, m_close);

    // Connected only after the boxes are filled, because adding the first kind already changes the
    // current index and would call kindChosen() on a half-built window.
    connect(m_choose, &QPushButton::clicked, this, &frmImport::chooseFile);
    connect(m_sheet, &QComboBox::currentIndexChanged, this, &frmImport::preview);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &frmImport::kindChosen);
    for (QCheckBox* option : {m_update, m_createMissing, m_skipErrors})
        connect(option, &QCheckBox::toggled, this, &frmImport::preview);
    connect(m_import, &QPushButton::clicked, this, &frmImport::importRows);
    connect(m_template, &QPushButton::clicked, this, &frmImport::writeTemplate);
    connect(m_close, &QPushButton::clicked, this, &frmImport::closeWindow);
    updateButtons();
}

bool frmImport::loadForm()
{
    FitChild(this);
    // Every level may enter scores; the other kinds are for levels 1 and 2.
    if (!mayImport(ImportKind::Students)) {
        // Keeps this switch from running kindChosen(), which answers the user's own choices.
        const QSignalBlocker quiet(m_kind);
        m_kind->setCurrentIndex(m_kind->findData(int(ImportKind::Scores)));
    }
    // Must hold a permitted kind before the user can touch the box, since kindChosen() falls back
    // to it.
    m_lastKind = kind();
    return true;
}

ImportKind frmImport::kind() const
{
    return ImportKind(m_kind->currentData().toInt());
}

ImportOptions frmImport::options() const
{
    // Filled by position: update, create missing, skip errors. All three are bools, so a swapped
    // pair would still compile.
    return {m_update->isChecked(), m_createMissing->isChecked(), m_skipErrors->isChecked()};
}

bool frmImport::mayImport(ImportKind kind) const
{
    // A user without a level number gives an empty optional, which equals neither 1 nor 2, and so
    // may import scores only.
    const std::optional<int> level = currentUserLevelNumber();
    return kind == ImportKind::Scores || level == 1 || level == 2;
}

void frmImport::chooseFile()
{
    const QString path = chooserSlot()(this, exportFolder());
    if (path.isEmpty())
        return;
    QStringList sheets;
    try {
        // Read before any member changes: if the file cannot be read, the earlier file, its sheet
        // list and its preview all stay.
        sheets = spreadsheet::sheetNames(path);
    } catch (const spreadsheet::ReadError& error) {
        ShowMsg(error.message(), MsgInformation);
        return;
    }
    m_path = path;
    m_file->setText(QDir::toNativeSeparators(path));
    {
        // Clearing and refilling the list changes the current index more than once, and each
        // change would plan the file again; the single preview() below replaces them.
        const QSignalBlocker quiet(m_sheet);
        m_sheet->clear();
        m_sheet->addItems(sheets);
        m_sheet->setCurrentIndex(0);
        m_sheet->setEnabled(sheets.size() > 1);
    }
    preview();
}

void frmImport::kindChosen()
{
    if (!mayImport(kind())) {
        ShowMsg(AccessDenied, MsgInformation);
        // Putting the old kind back must not call this slot again. If a level 3 user picks
        // students while scores are chosen, the box returns to scores and the preview on show is
        // untouched.
        const QSignalBlocker quiet(m_kind);
        m_kind->setCurrentIndex(m_kind->findData(int(m_lastKind)));
        return;
    }
    m_lastKind = kind();
    preview();
}

// Plans from the window's present choices, and returns null after telling the user why the file
// cannot be read. Other exceptions pass through to the caller.
std::unique_ptr<ImportPlan> frmImport::planFromFile() const
{
    try {
        // A combo box without a current item reports -1, which becomes sheet 0.
        return std::make_unique<ImportPlan>(
            planImportFile(kind(), m_path, std::max(m_sheet->currentIndex(), 0), options()));
    } catch (const spreadsheet::ReadError& error) {
        ShowMsg(error.message(), MsgInformation);
        return nullptr;
    }
}

void frmImport::preview()
{
    // Options can be ticked before a file is chosen; there is nothing to plan yet.
    if (m_path.isEmpty())
        return;
    std::unique_ptr<ImportPlan> plan = planFromFile();
    if (plan && plan->refused())
        ShowMsg(plan->refusal, MsgInformation);
    // A null plan is passed on too: it empties the grid, so rows from earlier choices cannot pass
    // for the present ones.
    showPlan(std::move(plan));
}

void frmImport::showPlan(std::unique_ptr<ImportPlan> plan)
{
    // The model moves to the new plan first, because the assignment below frees the old one.
    // Moving the unique_ptr leaves the plan at the same address, so the model's pointer stays
    // good.
    m_model->setPlan(plan.get());
    m_plan = std::move(plan);
    m_imported = false;
    if (!m_plan)
        m_counts->clear();
    else
        m_counts->setText(m_plan->refused() ? m_plan->refusal : countsLine(*m_plan));
    m_grid->resizeColumnsToContents();
    updateButtons();
}

void frmImport::updateButtons()
{
    // After a successful import the button stays off until showPlan() brings a new preview, so one
    // preview is not imported twice.
    m_import->setEnabled(m_plan && !m_plan->refused() && !m_imported);
}

void frmImport::importRows()
{
    // Checks the kind of the plan on show and asks for the user's level again at the moment of
    // writing.
    if (!m_plan || !mayImport(m_plan->kind))
        return;
    // The file and the tables as they are now: a change since the preview is shown first.
    std::unique_ptr<ImportPlan> fresh = planFromFile();
    if (!fresh)
        return;
    if (!samePreview(*m_plan, *fresh)) {
        showPlan(std::move(fresh));
        ShowMsg(QStringLiteral("文件或数据表在预览之后有了变化,请查看新的预览后再导入。"), MsgInformation);
        return;
    }
    const ImportOutcome outcome = applyImport(*fresh, CurrentUserName().toStdString(), store::localNow());
    // Comes after applyImport(), which still needs the plan, and before m_imported is set, because
    // showPlan() clears that flag. After a refused write the button therefore stays on for another
    // try.
    showPlan(std::move(fresh));
    if (!outcome.written) {
        QString message = outcome.refusal;
        if (!outcome.restoreProblem.isEmpty())
            message += QStringLiteral("\r\n(已写入的列表未能恢复: %1)").arg(outcome.restoreProblem);
        ShowMsg(message, MsgInformation);
        return;
    }
    m_imported = true;
    updateButtons();
    // From here the rows are written; a backup not kept or a history that failed is only reported,
    // ahead of the closing summary.
    for (const auto& [table, backup] : outcome.backups)
        tellBackupNotKept(table, backup);
    if (outcome.historyError)
        ShowMsg(QStringLiteral("成绩已保存,但修改记录无法写入: %1")
                    .arg(tableProblemMessage(store::historytable::Table, *outcome.historyError)),
                MsgInformation);
    ShowMsg(importedMessage(outcome), MsgInformation);
}

void frmImport::writeTemplate()
{
    try {
        // Depends on the chosen kind alone, so a template can be saved before any file is picked.
        const QString path = writeImportTemplate(kind(), exportFolder());
        ShowMsg(QStringLiteral("模板已保存到 %1").arg(QDir::toNativeSeparators(path)), MsgInformation);
    } catch (const workbook::WriteError& error) {
        ShowMsg(QStringLiteral("模板无法保存: %1 (%2)")
                    .arg(QString::fromStdString(error.path()), QString::fromStdString(error.problem())),
                MsgInformation);
    }
}

void frmImport::closeWindow()
{
    // Within an MDI area the parent is the frame around this form, and the frame is what has to
    // close; standing alone, the form closes itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

} // namespace app

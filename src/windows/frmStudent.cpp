#include "windows/frmStudent.h"

#include "app/FieldInput.h"
#include "app/FormServices.h"
#include "app/ListFillers.h"
#include "app/LoginState.h"
#include "app/StudentRules.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "controls/DatePicker.h"
#include "controls/FormBuilder.h"
#include "controls/UsrText.h"
#include "controls/usrBar.h"
#include "export/ExportToExcel.h"
#include "store/FieldText.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"
#include "windows/mdiFrm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

namespace {

const std::string StudentTable = "tblStudent";
const std::string ClassTable = "tblClass";
// The columns the window shows and writes: a table without one of them is not used.
const std::initializer_list<std::string_view> StudentColumns{
    "id", "学号", "名字", "性别", "年龄", "联系电话", "家庭地址", "民族", "籍贯", "出生年月日", "ClassID"};

constexpr int StudentNumberGridColumn = 1; // 学号 in the table's column order

store::Value textValue(const QString& text)
{
    return store::Value::text(text.toStdString());
}

UsrText* addStudentField(QWidget* frame, const QString& name, QRect twips, bool required, bool digitsOnly)
{
    UsrText* field = addInputField(frame, name, twips);
    field->setFont(QFont(QStringLiteral("宋体"), 9));
    field->setText(QString());
    field->setIsNumber(digitsOnly);
    if (required)
        setTag(field, QStringLiteral("1"));
    return field;
}

// Each label stands level with the middle of its field, whatever the heights of their fonts.
void centreOnFields(const QList<QLabel*>& labels)
{
    for (QLabel* label : labels) {
        if (const QWidget* field = label->buddy())
            label->move(label->x(), field->y() + (field->height() - label->height()) / 2);
    }
}

QMdiSubWindow* subWindowOf(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    }
    return nullptr;
}

} // namespace

// The entered student, every value already converted for its column.
struct frmStudent::TypedRow {
    std::vector<std::pair<std::string_view, store::Value>> values; // 学号 .. 出生年月日, then ClassID
};

frmStudent::frmStudent(QWidget* parent) : ChildForm(parent)
{
    setObjectName(QStringLiteral("frmStudent"));
    setWindowTitle(QStringLiteral("学员信息录入"));
    resize(twipsToPixels(11295, 5415));
    buildLayout();
}

frmStudent::~frmStudent()
{
    // The grid does not own the recordset it shows.
    if (m_grid)
        m_grid->setDataSource(nullptr);
}

void frmStudent::buildLayout()
{
    // The required fields are created first, in the order the required-field check reports
    // them: 姓名, 年龄, 学号, 联系电话, 民族, then 家庭地址 and 籍贯 in the second frame.
    auto* baseInfo = new QGroupBox(QStringLiteral("基本信息"), this);
    baseInfo->setObjectName(QStringLiteral("frabaseInfo"));
    baseInfo->setGeometry(twipsRect(120, 120, 5415, 1695));
    m_name = addStudentField(baseInfo, QStringLiteral("UsrText5"), QRect(960, 960, 855, 300), true, false);
    m_age = addStudentField(baseInfo, QStringLiteral("UsrText2"), QRect(2520, 960, 855, 300), true, true);
    m_number = addStudentField(baseInfo, QStringLiteral("UsrText1"), QRect(960, 240, 4335, 300), true, true);
    m_phone = addStudentField(baseInfo, QStringLiteral("UsrText3"), QRect(2760, 1320, 2535, 300), true, true);
    m_nation = addStudentField(baseInfo, QStringLiteral("UsrText7"), QRect(960, 1320, 855, 300), true, false);
    m_class = addDropDown(baseInfo, QStringLiteral("ComClass"), QRect(960, 600, 3015, 300));
    m_addClass = addButton(baseInfo, QStringLiteral("isButton3"), QStringLiteral("新增班级"),
                           QRect(4200, 600, 1095, 300));
    m_sex = addDropDown(baseInfo, QStringLiteral("usrCombo4"), QRect(4440, 960, 855, 300));
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_sex->setCurrentIndex(0);

    const QList<QLabel*> baseLabels = {
        addLabel(baseInfo, QStringLiteral("lblNumber"), QStringLiteral("学号"), QRect(120, 360, 0, 0),
                 m_number),
        addLabel(baseInfo, QStringLiteral("lblClass"), QStringLiteral("所在班级"), QRect(120, 720, 0, 0),
                 m_class),
        addLabel(baseInfo, QStringLiteral("lblName"), QStringLiteral("姓  名"), QRect(120, 1080, 0, 0),
                 m_name),
        addLabel(baseInfo, QStringLiteral("lblAge"), QStringLiteral("年 龄"), QRect(1920, 1080, 0, 0), m_age),
        addLabel(baseInfo, QStringLiteral("lblSex"), QStringLiteral("性  别"), QRect(3480, 1080, 0, 0),
                 m_sex),
        addLabel(baseInfo, QStringLiteral("lblNation"), QStringLiteral("民  族"), QRect(120, 1440, 0, 0),
                 m_nation),
        addLabel(baseInfo, QStringLiteral("lblPhone"), QStringLiteral("联系电话"), QRect(1920, 1440, 0, 0),
                 m_phone),
    };
    centreOnFields(baseLabels);

    auto* otherInfo = new QGroupBox(QStringLiteral("其  它"), this);
    otherInfo->setObjectName(QStringLiteral("fracomInfo"));
    otherInfo->setGeometry(twipsRect(5760, 0, 5295, 1335));
    m_address =
        addStudentField(otherInfo, QStringLiteral("UsrText10"), QRect(1080, 240, 4095, 300), true, false);
    m_birth = new DatePicker(otherInfo);
    m_birth->setObjectName(QStringLiteral("DTPicker1"));
    m_birth->setGeometry(twipsRect(1080, 600, 4095, 300));
    m_native =
        addStudentField(otherInfo, QStringLiteral("UsrText4"), QRect(1080, 960, 4095, 300), true, false);
    centreOnFields({
        addLabel(otherInfo, QStringLiteral("lblAddress"), QStringLiteral("家庭地址"), QRect(120, 240, 0, 0),
                 m_address),
        addLabel(otherInfo, QStringLiteral("lblBirth"), QStringLiteral("出生年月日"), QRect(120, 720, 0, 0),
                 m_birth),
        addLabel(otherInfo, QStringLiteral("lblNative"), QStringLiteral("籍贯"), QRect(120, 1080, 0, 0),
                 m_native),
    });

    m_print = addButton(this, QStringLiteral("isButton2"), QStringLiteral("打印明细"),
                        QRect(5760, 1440, 3015, 375));
    m_addClass->setAccessibleName(QStringLiteral("新增班级"));
    m_print->setAccessibleName(m_print->text());
    m_print->setAccessibleDescription(QStringLiteral("学生列表导出为电子表格"));

    m_bar = new usrBar(this);
    m_bar->setObjectName(QStringLiteral("usrBar1"));
    m_bar->setAccessibleName(QStringLiteral("记录操作"));
    m_bar->move(twipsToPixels(120), twipsToPixels(1920));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dg"));
    m_grid->setAccessibleName(QStringLiteral("学生列表"));
    m_grid->view()->setAccessibleName(QStringLiteral("学生列表"));
    m_grid->setGeometry(twipsRect(0, 2280, 11175, 1335));
    // Cells are never edited here: typed characters are dropped and no editor opens.
    m_grid->setAllowUpdate(false);

    setTabOrderByLayout();

    connect(m_bar, &usrBar::AddNew, this, &frmStudent::addNewStarted);
    connect(m_bar, &usrBar::Edit, this, &frmStudent::editStarted);
    connect(m_bar, &usrBar::Cancel, this, &frmStudent::cancelled);
    connect(m_bar, &usrBar::Save, this, &frmStudent::saveRequested);
    connect(m_bar, &usrBar::DelData, this, &frmStudent::deleteRequested);
    connect(m_grid, &DataGrid::Click, this, &frmStudent::gridClicked);
    connect(m_grid, &DataGrid::KeyPress, this, [](int& keyAscii) {
        if (keyAscii != '\t') // Tab still leaves the grid
            keyAscii = 0;
    });
    connect(m_addClass, &QPushButton::clicked, this, &frmStudent::openClassList);
    connect(m_print, &QPushButton::clicked, this, &frmStudent::printList);
}

void frmStudent::setTabOrderByLayout()
{
    const QList<QWidget*> order = {m_number, m_class,   m_addClass, m_name,   m_age,   m_sex, m_nation,
                                   m_phone,  m_address, m_birth,    m_native, m_print, m_bar, m_grid};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

bool frmStudent::loadForm()
{
    if (currentUserLevelNumber() == 3) {
        ShowMsg(QStringLiteral("权限不足,无法完成此动作!"), MsgInformation);
        return false;
    }
    FitChild(this);
    m_students = openTableOrExplain(StudentTable, StudentColumns);
    if (!m_students)
        return false; // the message named the file; the window cannot work without it
    m_grid->setDataSource(m_students.get());
    watchActivation();
    AppendCredit();
    return true;
}

void frmStudent::resizeEvent(QResizeEvent* event)
{
    ChildForm::resizeEvent(event);
    applyResizeRule();
}

void frmStudent::applyResizeRule()
{
    if (!m_grid)
        return; // still being built
    // The rule reads the window's outer size: the sub-window's frame in the main window.
    const QWidget* outer = subWindowOf(this);
    const QSize size = outer ? outer->size() : frameGeometry().size();
    const int windowWidth = pixelsToTwips(size.width());
    const int windowHeight = pixelsToTwips(size.height());
    const int barTop = pixelsToTwips(m_bar->y());
    QRect grid = m_grid->geometry();
    grid.moveTopLeft(QPoint(0, twipsToPixels(barTop + usrBar::HeightTwips)));
    // A size the grid cannot take (a negative one while the window is small) is skipped.
    if (const int width = windowWidth - 500; width >= 0)
        grid.setWidth(twipsToPixels(width));
    if (const int height = windowHeight - barTop - 1000; height >= 0)
        grid.setHeight(twipsToPixels(height));
    m_grid->setGeometry(grid);
}

void frmStudent::watchActivation()
{
    QMdiSubWindow* own = subWindowOf(this);
    if (!own || !own->mdiArea())
        return;
    // Becoming the active child window; a message box closing does not make it so again.
    connect(own->mdiArea(), &QMdiArea::subWindowActivated, this, [this, own](QMdiSubWindow* active) {
        if (active == own)
            activated();
    });
}

void frmStudent::activated()
{
    fillClassList();
    // What the user is typing in the middle of an add or an edit stays.
    if (!isPending())
        LoadData();
}

void frmStudent::fillClassList()
{
    const QString typed = m_class->currentText();
    QString problem;
    if (FillClassCombo(m_class, &problem)) {
        m_lastClassProblem.clear();
    } else if (problem != m_lastClassProblem) {
        // Told once, not again on every activation while the file stays as it is.
        m_lastClassProblem = problem;
        ShowMsg(problem, MsgInformation);
    }
    if (isPending())
        m_class->setEditText(typed);
}

bool frmStudent::isPending() const
{
    return m_adding || m_bar->CurrentSate() == usrBar::Editing;
}

void frmStudent::LoadData()
{
    if (!m_students || m_students->atEnd() || m_students->atBeginning())
        return;
    const store::Recordset& row = *m_students;
    const auto text = [&row](std::string_view column) {
        const int index = row.fieldIndex(column);
        return QString::fromStdString(store::fieldText(row.column(index), row.field(index)));
    };
    m_number->setText(text("学号"));
    m_name->setText(text("名字"));
    m_sex->setEditText(text("性别"));
    m_age->setText(text("年龄"));
    m_phone->setText(text("联系电话"));
    m_address->setText(text("家庭地址"));
    m_nation->setText(text("民族"));
    m_native->setText(text("籍贯"));
    m_birth->setValue(row.field("出生年月日"));
    const store::Value className = lookUpQuietly(ClassTable, "班级名称", "id", row.field("ClassID").toText());
    m_class->setEditText(QString::fromStdString(className.toText()));
}

void frmStudent::ClearData()
{
    for (UsrText* field : {m_number, m_name, m_age, m_phone, m_address, m_nation, m_native})
        field->setText(QString());
    m_sex->setEditText(QString());
    m_birth->setToNow();
    m_class->setEditText(QString());
}

void frmStudent::addNewStarted()
{
    ClearData();
    m_adding = true;
    m_grid->setEnabled(true);
    m_number->setFocus(Qt::OtherFocusReason);
}

void frmStudent::editStarted()
{
    // The grid is disabled so that the current row stays the row being edited.
    m_editedNumber = m_number->Text();
    m_grid->setEnabled(false);
}

void frmStudent::cancelled()
{
    m_adding = false;
    m_grid->setEnabled(true);
}

void frmStudent::saveRequested()
{
    if (!CheckRequired(this)) {
        m_bar->SaveStatic(false);
        return;
    }
    const std::optional<store::Value> classId =
        lookUpOrExplain(ClassTable, "id", "班级名称", m_class->currentText().toStdString());
    if (!classId) {
        m_bar->SaveStatic(false);
        return;
    }
    if (classId->toText().empty()) {
        ShowMsg(classWrongMessage(), MsgInformation);
        m_bar->SaveStatic(false);
        return;
    }
    // An edit never changes a student number, whether or not another student has the new one.
    if (m_bar->CurrentSate() == usrBar::Editing && m_number->Text() != m_editedNumber) {
        m_bar->SaveStatic(false);
        refuseNumber(QStringLiteral("库中已经存在 ") + m_number->Text() +
                     QStringLiteral(" 学号的信息! 无法保存..."));
        return;
    }
    m_bar->SaveStatic(true);
    if (SaveData(m_adding)) {
        m_adding = false;
        m_grid->setEnabled(true);
    }
}

void frmStudent::refuseNumber(const QString& message)
{
    ShowMsg(message, MsgInformation);
    m_number->setFocus(Qt::OtherFocusReason);
}

bool frmStudent::SaveData(bool adding)
{
    if (adding) {
        if (const int duplicate = findStudentNumber(*m_students, m_number->Text().toStdString());
            duplicate >= 0) {
            m_students->moveTo(duplicate);
            m_grid->refresh(); // the recordset stays on the duplicate row
            m_bar->SaveStatic(false);
            refuseNumber(duplicateNewNumberMessage(m_number->Text()));
            return false;
        }
    }
    // Every value is converted before the recordset is touched, so that a refused value
    // leaves no half-written row behind.
    const std::optional<TypedRow> row = typedRow();
    if (!row) {
        m_bar->SaveStatic(false);
        return false;
    }
    const bool written = adding ? addStudent(*row) : updateStudent(*row);
    if (!written)
        m_bar->SaveStatic(false);
    return written;
}

std::optional<frmStudent::TypedRow> frmStudent::typedRow()
{
    const std::pair<std::string_view, QWidget*> typedFields[] = {
        {"学号", m_number},    {"名字", m_name},        {"性别", m_sex},    {"年龄", m_age},
        {"联系电话", m_phone}, {"家庭地址", m_address}, {"民族", m_nation}, {"籍贯", m_native},
    };
    TypedRow row;
    for (const auto& [column, control] : typedFields) {
        const QString typed =
            control == m_sex ? m_sex->currentText() : static_cast<UsrText*>(control)->Text();
        std::optional<store::Value> value =
            convertTypedOrExplain(*m_students, column, textValue(typed), control->accessibleName());
        if (!value) {
            control->setFocus(Qt::OtherFocusReason);
            return std::nullopt;
        }
        row.values.emplace_back(column, std::move(*value));
    }
    // A date the user did not change is written back as it was read, no date included.
    row.values.emplace_back("出生年月日", m_birth->value());

    // The class is looked up again as the row is written; a class that went meanwhile leaves
    // ClassID as it was.
    const std::optional<store::Value> classId =
        lookUpOrExplain(ClassTable, "id", "班级名称", m_class->currentText().toStdString());
    if (!classId)
        return std::nullopt;
    if (const std::string idText = classId->toText(); !idText.empty()) {
        std::optional<store::Value> value = convertTypedOrExplain(
            *m_students, "ClassID", store::Value::text(idText), m_class->accessibleName());
        if (!value)
            return std::nullopt;
        row.values.emplace_back("ClassID", std::move(*value));
    }
    return row;
}

bool frmStudent::addStudent(const TypedRow& row)
{
    std::int64_t id = 0;
    try {
        id = store::nextId(*m_students); // the last row's id plus one, not the largest id
    } catch (const store::StoreError& error) {
        ShowMsg(tableProblemMessage(StudentTable, error), MsgInformation);
        return false;
    }
    m_students->addNew();
    m_students->setField("id", store::Value::integer(id));
    for (const auto& [column, value] : row.values)
        m_students->setField(column, value);
    m_students->update();
    // The 学号 is tested again on the table as it stands, with the rows of other runs.
    const std::string number = m_number->Text().toStdString();
    const QString refusal = duplicateNewNumberMessage(m_number->Text());
    SavedChanges saved = saveChangesOrExplain(
        *m_students, StudentTable,
        [&number, &refusal](const store::Recordset& merged) {
            return findStudentNumber(merged, number) != merged.recordCount() - 1 ? refusal.toStdString()
                                                                                 : std::string();
        },
        StudentColumns);
    if (saved.saved()) {
        saved.fresh->moveLast(); // the new row is the current row
        showStudents(std::move(saved.fresh));
        return true;
    }
    if (saved.fresh) {
        const int duplicate = findStudentNumber(*saved.fresh, number);
        saved.fresh->moveTo(duplicate >= 0 ? duplicate : m_students->currentIndex());
        showStudents(std::move(saved.fresh));
        if (saved.outcome == SavedChanges::Outcome::Refused)
            m_number->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // The file is as it was: so is the recordset, without the new row.
    m_students->moveLast();
    m_students->deleteCurrent();
    m_students->updateBatch();
    m_grid->refresh();
    return false;
}

bool frmStudent::updateStudent(const TypedRow& row)
{
    auto before = std::make_unique<store::Recordset>(*m_students);
    const int current = m_students->currentIndex();
    const std::string number = m_number->Text().toStdString();
    const int numberIndex = m_students->fieldIndex("学号");
    for (m_students->moveFirst(); !m_students->atEnd(); m_students->moveNext()) {
        if (!holdsExactText(m_students->field(numberIndex), number))
            continue;
        for (const auto& [column, value] : row.values)
            m_students->setField(column, value);
        m_students->update();
    }
    SavedChanges saved = saveChangesOrExplain(*m_students, StudentTable, {}, StudentColumns);
    if (!saved.fresh) {
        restore(std::move(before), current);
        return false;
    }
    // The saved student stays current, so that 删除 names it; after a conflict the row as it
    // stands now.
    const int shown = findStudentNumber(*saved.fresh, number);
    saved.fresh->moveTo(shown >= 0 ? shown : current);
    showStudents(std::move(saved.fresh));
    return saved.saved();
}

void frmStudent::restore(std::unique_ptr<store::Recordset> before, int currentRow)
{
    // The refused write left the file as it was; the window's copy goes back to it too.
    before->moveTo(currentRow);
    showStudents(std::move(before));
}

void frmStudent::showStudents(std::unique_ptr<store::Recordset> students)
{
    m_grid->setDataSource(students.get());
    m_students = std::move(students);
    m_grid->refresh();
}

void frmStudent::deleteRequested()
{
    // Without a current row there is no student to name (after a print, until a click).
    if (!m_students || m_students->currentIndex() < 0)
        return;
    const QString number = m_grid->columnText(StudentNumberGridColumn);
    if (!m_bar->DelInfo(QStringLiteral("学号:") + number))
        return;
    auto before = std::make_unique<store::Recordset>(*m_students);
    const int current = m_students->currentIndex();
    store::deleteMatchingRows(*m_students, "学号", number.toStdString());
    SavedChanges saved = saveChangesOrExplain(*m_students, StudentTable, {}, StudentColumns);
    if (!saved.fresh) {
        restore(std::move(before), current);
        return;
    }
    // As after the delete itself: after the last row.
    saved.fresh->moveTo(saved.saved() ? saved.fresh->recordCount()
                                      : std::min(current, saved.fresh->recordCount()));
    showStudents(std::move(saved.fresh));
}

void frmStudent::gridClicked()
{
    LoadData();
}

void frmStudent::openClassList()
{
    if (mdiFrm* main = mdiFrm::instance())
        main->openChild(QStringLiteral("frmClass"));
}

void frmStudent::printList()
{
    ExportToExcel(m_students.get(), QStringLiteral("学生信息"), this);
    m_grid->refresh(); // the export leaves the recordset after its last row
}

} // namespace app

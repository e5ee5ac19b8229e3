#include "windows/frmExam.h"

#include "app/ExamTable.h"
#include "app/FieldInput.h"
#include "app/FormServices.h"
#include "app/ListFillers.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "controls/FormBuilder.h"
#include "controls/UsrText.h"
#include "store/FieldText.h"
#include "store/Recordset.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace app {

// The student that the person drop-down names: the name stored in 学生 and, for a listed
// student who has one, the 学号 (empty otherwise).
struct ChosenStudent {
    QString name;
    QString number;
};

namespace {

const QString AlreadyRecorded = QStringLiteral("已经录入过成绩了,您可以直接修改他的成绩!");
const QString SharedName = QStringLiteral("人员“%1”有重名,请从列表中选择带学号的一项!");

// Exact, case-sensitive and untrimmed; a field without a value never equals any text.
bool holdsText(const store::Recordset& table, int row, int column, const std::string& text)
{
    const store::Value& value = table.valueAt(row, column);
    if (value.isNull())
        return false;
    if (value.kind() == store::Value::Kind::Text)
        return value.asText() == text;
    return store::fieldText(table.column(column), value) == text;
}

// Whether some row already scores this student in this subject. A row with a 学号 is the
// student of that 学号, whatever the name; a row without one (written before the column, or
// for a person who is no listed student) is matched by the name.
bool hasScoreRow(const store::Recordset& scores, const ChosenStudent& student, const std::string& subject)
{
    const int studentColumn = scores.fieldIndex(examtable::Student);
    const int subjectColumn = scores.fieldIndex(examtable::Subject);
    const int numberColumn = scores.table().schema.indexOf(examtable::StudentNumber);
    const std::string name = student.name.toStdString();
    const std::string number = student.number.toStdString();
    for (int row = 0; row < scores.recordCount(); ++row) {
        if (!holdsText(scores, row, subjectColumn, subject))
            continue;
        const bool numbered =
            numberColumn >= 0 &&
            !store::fieldText(scores.column(numberColumn), scores.valueAt(row, numberColumn)).empty();
        if (numbered ? holdsText(scores, row, numberColumn, number)
                     : holdsText(scores, row, studentColumn, name))
            return true;
    }
    return false;
}

// Stores typed text into a column of the current row; false after telling the user when the
// column cannot hold it.
bool assignTyped(store::Recordset& table, const std::string& column, const QString& fieldName,
                 const QString& typed)
{
    const std::optional<store::Value> value =
        convertTypedOrExplain(table, column, store::Value::text(typed.toStdString()), fieldName);
    if (!value)
        return false;
    table.setField(column, *value);
    return true;
}

// A listed entry, typed or chosen exactly as listed, gives its student; any other text is a
// person stored as typed, without a 学号. A name that several listed students share, typed
// without the 学号 that the list shows after it, names no one: nullopt.
std::optional<ChosenStudent> chosenStudent(const QComboBox* person)
{
    const QString text = person->currentText();
    const int listed = person->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (listed >= 0) {
        const QVariant name = person->itemData(listed, StudentNameRole);
        return ChosenStudent{name.isValid() ? name.toString() : text,
                             person->itemData(listed, StudentNumberRole).toString()};
    }
    // A shared name is listed only with the 学号 after it: typed alone it names no one.
    for (int item = 0; item < person->count(); ++item) {
        if (person->itemData(item, StudentNameRole).toString() == text)
            return std::nullopt;
    }
    return ChosenStudent{text, QString()};
}

} // namespace

frmExam::frmExam(QWidget* parent) : ChildForm(parent)
{
    setObjectName(QStringLiteral("frmExam"));
    setWindowTitle(QStringLiteral("考试信息管理"));
    resize(twipsToPixels(8235, 5355));
    buildLayout();
}

frmExam::~frmExam()
{
    // The grid does not own what it shows.
    m_grid->setDataSource(nullptr);
}

void frmExam::buildLayout()
{
    addLabel(this, QStringLiteral("Label1"), QStringLiteral("输入每个人人的对应科目的信息"),
             QRect(120, 120, 2655, 255));

    QLabel* personLabel =
        addLabel(this, QStringLiteral("Label2(0)"), QStringLiteral("人员"), QRect(120, 480, 0, 0));
    m_person = addDropDown(this, QStringLiteral("comClass"), QRect(720, 480, 2055, 300));
    nameFieldByLabel(personLabel, m_person);

    QLabel* subjectLabel =
        addLabel(this, QStringLiteral("Label2(1)"), QStringLiteral("科目"), QRect(2880, 480, 0, 0));
    m_subject = addDropDown(this, QStringLiteral("comSubject"), QRect(3480, 480, 2055, 300));
    nameFieldByLabel(subjectLabel, m_subject);

    QLabel* scoreLabel =
        addLabel(this, QStringLiteral("Label2(2)"), QStringLiteral("成绩"), QRect(5760, 480, 0, 0));
    m_score = addInputField(this, QStringLiteral("UsrText1"), QRect(6480, 480, 1575, 300));
    m_score->setFont(QFont(QStringLiteral("宋体"), 9));
    m_score->setIsNumber(true);
    m_score->setText(QString());
    setTag(m_score, QStringLiteral("1"));
    nameFieldByLabel(scoreLabel, m_score);

    m_record =
        addButton(this, QStringLiteral("isButton1"), QStringLiteral("成绩录入"), QRect(120, 960, 2055, 540));
    m_record->setAccessibleName(m_record->text());
    connect(m_record, &QPushButton::clicked, this, &frmExam::recordScore);

    QLabel* gridLabel =
        addLabel(this, QStringLiteral("Label3"), QStringLiteral("可以直接修改以下信息更新对应数据"),
                 QRect(2280, 1320, 4575, 375));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dg"));
    m_grid->setGeometry(twipsRect(0, 1800, 7215, 3375));
    m_grid->setAccessibleName(QStringLiteral("成绩信息"));
    m_grid->view()->setAccessibleName(QStringLiteral("成绩信息"));
    nameFieldByLabel(gridLabel, m_grid);

    connect(m_grid, &DataGrid::AfterColUpdate, this, &frmExam::writeBackGridEdit);
    // The fresh copy replaces the grid's rows, which would close an editor still open (after
    // Tab the next cell's), so it waits until the editor has closed.
    connect(m_grid->view()->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            &frmExam::showFreshCopyOnceEditingEnds, Qt::QueuedConnection);
}

bool frmExam::loadForm()
{
    FitChild(this);
    QString problem;
    if (!FillSubjectCombo(m_subject, &problem))
        ShowMsg(problem, MsgInformation);
    if (!FillStudentCombo(m_person, &problem))
        ShowMsg(problem, MsgInformation);
    showTable(openExamTable(), 0, 0);
    return true;
}

void frmExam::recordScore()
{
    if (!CheckRequired(this))
        return;
    const std::optional<ChosenStudent> student = chosenStudent(m_person);
    if (!student) {
        ShowMsg(SharedName.arg(m_person->currentText()), MsgInformation);
        m_person->setFocus();
        return;
    }
    // The duplicate test reads the file as it stands now, not the grid's copy.
    std::unique_ptr<store::Recordset> scores = openExamTable();
    if (!scores)
        return;
    if (hasScoreRow(*scores, *student, m_subject->currentText().toStdString())) {
        ShowMsg(AlreadyRecorded, MsgInformation);
        return;
    }
    std::int64_t id = 0;
    try {
        id = store::nextId(*scores); // the last row's id plus one, not the largest id
    } catch (const store::StoreError& error) {
        ShowMsg(tableProblemMessage(examtable::Table, error), MsgInformation);
        return;
    }
    // A file from before the 学号 column gains it with this row; its other rows keep their values.
    scores = withStudentNumberColumn(std::move(scores));
    if (!appendScore(*scores, id, *student))
        return;
    scores->updateBatch();
    if (!saveTableOrExplain(*scores, examtable::Table))
        return;
    scores.reset();

    // The new row is the last one; the grid stands on it.
    std::unique_ptr<store::Recordset> fresh = openExamTable();
    const int lastRow = fresh ? fresh->recordCount() - 1 : -1;
    showTable(std::move(fresh), lastRow, std::max(m_grid->view()->currentIndex().column(), 0));
    if (const QModelIndex current = m_grid->view()->currentIndex(); current.isValid())
        m_grid->view()->scrollTo(current);
}

bool frmExam::appendScore(store::Recordset& scores, qint64 id, const ChosenStudent& student)
{
    // The drop-downs and the score field keep their texts, so that the next score for the
    // same student or subject needs only the changed input.
    scores.addNew();
    return assignTyped(scores, examtable::Id, QStringLiteral("id"), QString::number(id)) &&
           assignTyped(scores, examtable::Subject, QStringLiteral("科目"), m_subject->currentText()) &&
           assignTyped(scores, examtable::Student, QStringLiteral("人员"), student.name) &&
           assignTyped(scores, examtable::Score, QStringLiteral("成绩"), m_score->Text()) &&
           (student.number.isEmpty() ||
            assignTyped(scores, examtable::StudentNumber, QStringLiteral("学号"), student.number));
}

void frmExam::writeBackGridEdit()
{
    // The edit is written uncommitted: the file keeps it as a pending change, which every
    // reader takes as the row's value. A file that went away or was damaged since the grid
    // read it is not written over with the grid's rows.
    if (const store::Recordset* edited = m_grid->dataSource()) {
        if (openExamTable())
            saveTableOrExplain(*edited, examtable::Table);
        else
            m_tableUnusable = true;
    }
    m_freshCopyDue = true;
    QMetaObject::invokeMethod(this, &frmExam::showFreshCopyOnceEditingEnds, Qt::QueuedConnection);
}

void frmExam::showFreshCopyOnceEditingEnds()
{
    QTableView* view = m_grid->view();
    const QModelIndex current = view->currentIndex();
    if (!m_freshCopyDue || (current.isValid() && view->indexWidget(current)))
        return;
    m_freshCopyDue = false;
    // A file found unusable by the edit a moment ago has been told of once: the grid lets go.
    std::unique_ptr<store::Recordset> fresh = m_tableUnusable ? nullptr : openExamTable();
    m_tableUnusable = false;
    showTable(std::move(fresh), current.row(), current.column());
}

void frmExam::showTable(std::unique_ptr<store::Recordset> table, int row, int column)
{
    QTableView* view = m_grid->view();
    const int top = view->verticalScrollBar()->value();
    const int left = view->horizontalScrollBar()->value();
    if (table && row >= 0)
        table->moveTo(std::min(row, table->recordCount() - 1));
    m_grid->setDataSource(table.get());
    m_table = std::move(table); // the previous copy goes only once the grid has let go of it
    if (!m_table || m_table->currentIndex() < 0)
        return;
    view->doItemsLayout(); // the scroll ranges of the new rows, before the old position is restored
    const int shownColumn = std::clamp(column, 0, std::max(m_grid->model()->columnCount() - 1, 0));
    view->setCurrentIndex(m_grid->model()->index(m_table->currentIndex(), shownColumn));
    view->verticalScrollBar()->setValue(top);
    view->horizontalScrollBar()->setValue(left);
}

} // namespace app

#include "windows/frmExam.h"

#include "app/ExamTable.h"
#include "app/FieldInput.h"
#include "app/FormServices.h"
#include "app/ListFillers.h"
#include "app/ScoreChanges.h"
#include "app/ScoreCorrections.h"
#include "app/ScoreRules.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "controls/FormBuilder.h"
#include "controls/UsrText.h"
#include "store/Recordset.h"
#include "windows/ScoreHistoryAccess.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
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

const QString SharedName = QStringLiteral("人员“%1”有重名,请从列表中选择带学号的一项!");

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
    connect(m_grid, &DataGrid::BeforeColEdit, this, &frmExam::refuseEditOfLockedSubject);
    new ScoreHistoryAccess(m_grid);
    // This run's corrections, newest first; an open cell editor keeps the keys for its text.
    const auto gridKey = [this](QKeyCombination key, void (frmExam::*step)()) {
        auto* shortcut = new QShortcut(QKeySequence(key), m_grid->view());
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, step);
    };
    gridKey(Qt::CTRL | Qt::Key_Z, &frmExam::undoCorrection);
    gridKey(Qt::CTRL | Qt::Key_Y, &frmExam::redoCorrection);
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
    // The row is added to the table as it stands under its lock, and the duplicate test is made
    // there, on the scores of other runs too: the grid's copy only lends its declarations.
    std::unique_ptr<store::Recordset> scores = newRowOfTheGridsTable();
    if (!scores)
        return;
    // A file from before the 学号 column gains it with this row; its other rows keep their values.
    scores = withStudentNumberColumn(std::move(scores));
    if (!appendScore(*scores, *student))
        return;
    // Saved as plain rows, as a recorded score always was; the new row is the last one there.
    store::ScoreSaveOptions options;
    options.keepPending = false;
    options.check = [name = student->name.toStdString(), number = student->number.toStdString(),
                     subject = m_subject->currentText().toStdString()](const store::Recordset& merged) {
        return hasScoreRow(merged, name, number, subject, merged.recordCount() - 1)
                   ? alreadyRecordedMessage().toStdString()
                   : std::string();
    };
    const int column = std::max(m_grid->view()->currentIndex().column(), 0);
    std::unique_ptr<store::Recordset> saved;
    if (!saveScoresOrExplain(*scores, options, &saved))
        return;
    scores.reset();

    // The grid shows the table as the save left it, standing on the new row, the last one.
    const QPoint scrolled = releaseTable();
    const int lastRow = saved ? saved->recordCount() - 1 : -1;
    showTable(std::move(saved), lastRow, column, scrolled);
    if (const QModelIndex current = m_grid->view()->currentIndex(); current.isValid())
        m_grid->view()->scrollTo(current);
}

std::unique_ptr<store::Recordset> frmExam::newRowOfTheGridsTable()
{
    if (!m_table || !m_table->isOpen())
        return openExamTable(); // tells why the file cannot be used, or is usable again
    store::Table empty;
    empty.schema = m_table->schema();
    return std::make_unique<store::Recordset>(empty);
}

bool frmExam::appendScore(store::Recordset& scores, const ChosenStudent& student)
{
    // The drop-downs and the score field keep their texts, so that the next score for the
    // same student or subject needs only the changed input. The id comes with the save, by the
    // id rule on the table as it stands then.
    scores.addNew();
    return assignTyped(scores, examtable::Subject, QStringLiteral("科目"), m_subject->currentText()) &&
           assignTyped(scores, examtable::Student, QStringLiteral("人员"), student.name) &&
           assignTyped(scores, examtable::Score, QStringLiteral("成绩"), m_score->Text()) &&
           (student.number.isEmpty() ||
            assignTyped(scores, examtable::StudentNumber, QStringLiteral("学号"), student.number));
}

void frmExam::writeBackGridEdit()
{
    // The edit is applied onto the table as it stands (another run's scores saved meanwhile
    // stay) and written uncommitted: the file keeps it as a pending change, which every reader
    // takes as the row's value. A file that went away or was damaged since the grid read it is
    // found by the save's own read and not written over. The trail gets what the save changed in
    // the file, the edit alone; a refused save (a locked subject, a row another run changed
    // since) leaves the file, and the fresh copy then shows it without the edit.
    if (const store::Recordset* edited = m_grid->dataSource()) {
        const int editedRow = edited->currentIndex(); // file order: this grid neither filters nor sorts
        std::unique_ptr<store::Recordset> saved;
        if (const auto changes = saveScoresOrExplain(*edited, {}, &saved)) {
            rememberCorrection(*changes, editedRow);
            // Saved: the next cell edited before the fresh copy comes sends only its own change.
            if (m_table.get() == edited)
                m_table->updateBatch();
        }
        m_toldWhySaveFailed = !saved;
        m_savedCopy = std::move(saved);
    }
    m_freshCopyDue = true;
    QMetaObject::invokeMethod(this, &frmExam::showFreshCopyOnceEditingEnds, Qt::QueuedConnection);
}

void frmExam::rememberCorrection(const std::vector<store::ScoreChange>& changes, int editedRow)
{
    // Only a score corrected in place can be undone; an edit of 学生 or 科目 moves the score to
    // another owner and stays as it is.
    for (const store::ScoreChange& change : changes) {
        if (change.rowAfter == editedRow && change.isCorrection()) {
            correctionsOfThisRun().corrected(
                {change.scoreId, change.owner, *change.oldScore, *change.newScore});
            return;
        }
    }
}

void frmExam::refuseEditOfLockedSubject(int column, bool& cancel)
{
    Q_UNUSED(column);
    const store::Recordset* shown = m_grid->dataSource();
    const QModelIndex current = m_grid->view()->currentIndex();
    if (!shown || !shown->isOpen() || !current.isValid() || current.row() >= shown->recordCount())
        return;
    const QString subject = QString::fromStdString(store::scoreOwnerAt(*shown, current.row()).subject);
    // Told before typing starts, so that no work is lost; the save refuses again should a lock
    // come while the cell is open.
    cancel = subjectLockedOrExplain(subject);
}

void frmExam::undoCorrection()
{
    replayCorrection(&ScoreCorrections::undo);
}

void frmExam::redoCorrection()
{
    replayCorrection(&ScoreCorrections::redo);
}

void frmExam::replayCorrection(std::optional<int> (ScoreCorrections::*step)())
{
    const QModelIndex current = m_grid->view()->currentIndex();
    if (current.isValid() && m_grid->view()->indexWidget(current))
        return; // the keys belong to the cell being edited
    const std::optional<int> row = (correctionsOfThisRun().*step)();
    if (!row)
        return;
    // The grid shows the file afresh, on the changed score.
    const QPoint scrolled = releaseTable();
    std::unique_ptr<store::Recordset> fresh = openExamTable();
    const int scoreColumn = fresh ? fresh->fieldIndex(examtable::Score) : 0;
    showTable(std::move(fresh), *row, scoreColumn, scrolled);
}

void frmExam::showFreshCopyOnceEditingEnds()
{
    QTableView* view = m_grid->view();
    const QModelIndex current = view->currentIndex();
    if (!m_freshCopyDue || (current.isValid() && view->indexWidget(current)))
        return;
    m_freshCopyDue = false;
    // The table as the last edit's save left it, once no further edit has been written since;
    // after a save that failed, which the user has been told of, the file is read without a
    // second message.
    const QPoint scrolled = releaseTable();
    std::unique_ptr<store::Recordset> fresh = std::move(m_savedCopy);
    if (!fresh)
        fresh = m_toldWhySaveFailed ? openExamTableQuietly() : openExamTable();
    m_toldWhySaveFailed = false;
    showTable(std::move(fresh), current.row(), current.column(), scrolled);
}

QPoint frmExam::releaseTable()
{
    QTableView* view = m_grid->view();
    const QPoint scrolled(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    m_grid->setDataSource(nullptr);
    if (m_table)
        m_table->close(); // its rows go now; the emptied copy goes once the fresh one is shown
    return scrolled;
}

void frmExam::showTable(std::unique_ptr<store::Recordset> table, int row, int column, QPoint scrolled)
{
    QTableView* view = m_grid->view();
    const int top = scrolled.y();
    const int left = scrolled.x();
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

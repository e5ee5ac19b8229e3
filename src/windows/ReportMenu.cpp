/*
 * Adds the report commands to a menu and carries them out. A command opens the tables it needs one
 * after another and stops at the first that is unavailable, asks for choices in a dialog if the
 * report has any, and passes preview() a function that builds the report. The recordsets belong to
 * the command's local variables, or are moved into the report, and stay alive until the preview
 * call returns.
 */
#include "windows/ReportMenu.h"

#include "app/ExamTable.h"
#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/ScoreStatistics.h"
#include "app/TableAccess.h"
#include "reports/RankedScoresReport.h"
#include "reports/ReportCards.h"
#include "reports/RosterReport.h"
#include "reports/SchoolTables.h"
#include "reports/StatisticsSummaryReport.h"
#include "reports/StudentRegister.h"
#include "store/StoreError.h"
#include "windows/ReportOptionsDialog.h"
#include "windows/ReportPreview.h"

#include <QAction>
#include <QMenu>

#include <functional>
#include <memory>

namespace app {

namespace {

using namespace reports::tables;

const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");

// The student register is the student entry window's, which refuses ordinary users.
bool registerAllowed()
{
    if (currentUserLevelNumber() == 3) {
        ShowMsg(AccessDenied, MsgInformation);
        return false;
    }
    return true;
}

// The roster asks for ten columns, the other reports only for the student's number, name and
// class. A null result has already been explained to the user, so callers just return.
std::unique_ptr<store::Recordset> openStudents(bool everyRosterColumn)
{
    if (everyRosterColumn)
        return openTableOrExplain(Students, {"学号", "名字", "性别", "年龄", "联系电话", "家庭地址", "民族",
                                             "籍贯", "出生年月日", "ClassID"});
    return openTableOrExplain(Students, {StudentNumber, StudentName, ClassId});
}

std::unique_ptr<store::Recordset> openClasses()
{
    return openTableOrExplain(Classes, {Id, ClassName});
}

std::unique_ptr<store::Recordset> openSubjects()
{
    return openTableOrExplain(Subjects, {SubjectName});
}

// The classes to choose from; none after telling the user that there are none.
std::vector<reports::SchoolClass> classChoices(const store::Recordset& students,
                                               const store::Recordset& classes)
{
    std::vector<reports::SchoolClass> choices = reports::StudentRegister(students, classes).classes();
    if (choices.empty())
        ShowMsg(QStringLiteral("班级表中还没有班级,请先在“班级信息管理”中添加。"), MsgInformation);
    return choices;
}

// Tells the user when there are no subjects; callers take the empty list as the sign to stop
// without a further message.
QStringList subjectChoices(const store::Recordset& subjects)
{
    const QStringList choices = reports::subjectNames(subjects);
    if (choices.isEmpty())
        ShowMsg(QStringLiteral("科目表中还没有科目,请先在“科目信息管理”中添加。"), MsgInformation);
    return choices;
}

// Builds the report and previews it; a table that turned out unusable on the way is told.
void preview(QWidget* window, const std::function<std::unique_ptr<reports::Report>()>& build)
{
    std::unique_ptr<reports::Report> report;
    try {
        // The build runs inside the try because reading the tables and thresholds happens there.
        // Only a StoreError is handled, and the preview itself lies outside the try.
        report = build();
    } catch (const store::StoreError& error) {
        ShowMsg(QStringLiteral("无法生成报表:%1").arg(QString::fromStdString(error.problem())),
                MsgInformation);
        return;
    }
    previewReport(*report, window);
}

void printRoster(QWidget* window)
{
    // The level check comes before any table is opened, so a refused user gets that one message
    // and nothing else.
    if (!registerAllowed())
        return;
    std::unique_ptr<store::Recordset> students = openStudents(true);
    // A null students table makes this null as well, so the single test below covers both tables
    // and a failure is explained once.
    const std::unique_ptr<store::Recordset> classes = students ? openClasses() : nullptr;
    if (!classes)
        return;
    // The class list may be empty here, unlike for the blank sheet and the report cards: 全部班级 is
    // offered in any case, and it reaches the report as an empty class id.
    ReportOptionsDialog options(QStringLiteral("学生名册"), {true, true, false, false},
                                reports::StudentRegister(*students, *classes).classes(), {}, window);
    if (options.exec() != QDialog::Accepted)
        return;
    // Capturing by reference keeps the lambda copyable, which std::function demands, although it
    // moves a unique_ptr. It may run only once, since students is null afterwards; preview() calls
    // it once, before it returns.
    preview(window, [&] {
        return std::make_unique<reports::RosterReport>(std::move(students), *classes, options.classId());
    });
}

void printRankedScores(QWidget* window)
{
    const std::unique_ptr<store::Recordset> subjects = openSubjects();
    if (!subjects)
        return;
    const QStringList choices = subjectChoices(*subjects);
    if (choices.isEmpty())
        return;
    ReportOptionsDialog options(QStringLiteral("成绩单"), {false, false, true, false}, {}, choices, window);
    if (options.exec() != QDialog::Accepted)
        return;
    // The exam table is opened after the dialog, so cancelling never reads it.
    std::unique_ptr<store::Recordset> scores = openExamTable();
    if (!scores)
        return;
    preview(window, [&] {
        return std::make_unique<reports::RankedScoresReport>(std::move(scores), options.subject(),
                                                             readScoreThresholds());
    });
}

void printBlankSheet(QWidget* window)
{
    if (!registerAllowed())
        return;
    const std::unique_ptr<store::Recordset> students = openStudents(false);
    const std::unique_ptr<store::Recordset> classes = students ? openClasses() : nullptr;
    // Each table is opened only if the one before it was, so a non-null subjects table proves that
    // all three are there.
    const std::unique_ptr<store::Recordset> subjects = classes ? openSubjects() : nullptr;
    if (!subjects)
        return;
    const std::vector<reports::SchoolClass> classList = classChoices(*students, *classes);
    // Subjects are looked up only when there are classes, so a school with neither is told about
    // the classes alone instead of getting two messages in a row.
    const QStringList subjectList = classList.empty() ? QStringList() : subjectChoices(*subjects);
    if (subjectList.isEmpty())
        return;
    ReportOptionsDialog options(QStringLiteral("空白登分表"), {true, false, true, false}, classList,
                                subjectList, window);
    // 全部班级 is not offered here, but the id is still tested because the lambda below dereferences
    // it.
    if (options.exec() != QDialog::Accepted || !options.classId())
        return;
    preview(window, [&] {
        return std::make_unique<reports::BlankSheetReport>(*students, *classes, *options.classId(),
                                                           options.subject());
    });
}

void printReportCards(QWidget* window)
{
    const std::unique_ptr<store::Recordset> students = openStudents(false);
    const std::unique_ptr<store::Recordset> classes = students ? openClasses() : nullptr;
    const std::unique_ptr<store::Recordset> subjects = classes ? openSubjects() : nullptr;
    if (!subjects)
        return;
    const std::vector<reports::SchoolClass> classList = classChoices(*students, *classes);
    if (classList.empty())
        return;
    // No subjects are passed because the dialog does not ask for one; the report receives the
    // whole subject table instead.
    ReportOptionsDialog options(QStringLiteral("学生成绩单"), {true, false, false, true}, classList, {},
                                window);
    if (options.exec() != QDialog::Accepted || !options.classId())
        return;
    const std::unique_ptr<store::Recordset> scores = openExamTable();
    if (!scores)
        return;
    preview(window, [&] {
        return std::make_unique<reports::ReportCards>(*students, *classes, *subjects, *scores,
                                                      *options.classId(), options.cardsPerPage());
    });
}

void printStatistics(QWidget* window)
{
    const std::unique_ptr<store::Recordset> students = openStudents(false);
    const std::unique_ptr<store::Recordset> classes = students ? openClasses() : nullptr;
    const std::unique_ptr<store::Recordset> subjects = classes ? openSubjects() : nullptr;
    // With no dialog in this command, the exam table joins the chain, and testing it alone vouches
    // for all four tables. Empty class or subject tables are not turned away; the report gets them
    // as they are.
    const std::unique_ptr<store::Recordset> scores = subjects ? openExamTable() : nullptr;
    if (!scores)
        return;
    preview(window, [&] {
        return std::make_unique<reports::StatisticsSummaryReport>(*students, *classes, *subjects, *scores,
                                                                  readScoreThresholds());
    });
}

} // namespace

void addReportCommands(QMenu* menu, QWidget* window)
{
    const struct {
        const char* objectName;
        const char* caption;
        void (*run)(QWidget*);
    } commands[] = {
        {"mnuReportRoster", "学生名册…", printRoster},
        {"mnuReportScores", "成绩单…", printRankedScores},
        {"mnuReportBlank", "空白登分表…", printBlankSheet},
        {"mnuReportCards", "学生成绩单…", printReportCards},
        {"mnuReportSummary", "成绩统计表…", printStatistics},
    };
    for (const auto& command : commands) {
        QAction* action = menu->addAction(QString::fromUtf8(command.caption));
        action->setObjectName(QString::fromLatin1(command.objectName));
        // The function pointer is copied into the lambda because the commands array is gone by the
        // time the action is triggered. Passing window as the context object ends the connection
        // when the window is destroyed.
        const auto run = command.run;
        QObject::connect(action, &QAction::triggered, window, [window, run] { run(window); });
    }
}

} // namespace app

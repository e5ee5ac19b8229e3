// The 报表 menu of the real main window (its place and captions are in tst_mdifrm), driven as
// a head teacher would: each command asks its choices in its dialog and opens Qt's print
// preview with the pages the report takes; the register's reports keep the student entry
// window's level gate; "另存为PDF..." in the preview writes the PDF, and its progress dialog's
// 取消 leaves no file; printing to a PDF file the same. Tables are small files in a fresh
// program folder; PDFs are read back with poppler-utils.

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include "app/LoginState.h"
#include "reports/RankedScoresReport.h"
#include "store/clsCurrentDb.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/PdfReadBack.h"
#include "support/TableRows.h"
#include "windows/ReportOptionsDialog.h"
#include "windows/ReportPreview.h"
#include "windows/mdiFrm.h"

#include <functional>
#include <memory>

using store::Value;
using testsupport::MessageRecorder;
using testsupport::TableRow;
using testsupport::textOf;

namespace {

const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");

// Acts on each modal window once, in turn, as it comes up: the steps run from a timer while
// the command that opened the window waits in it.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget* modal)>;

    // The timer fires inside the event loop that a modal window runs, which is how a step gets its
    // turn while the triggering call is still blocked. Windows are matched to steps purely by the
    // order in which they appear.
    explicit ModalScript(QList<Step> steps) : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A window that is still up after its step must not use up the next one, hence the
            // check against m_handled. Progress dialogs are passed over because the tests deal
            // with them through the progress hook.
            if (!modal || modal == m_handled || m_steps.isEmpty() || qobject_cast<QProgressDialog*>(modal))
                return;
            // The window is marked and the step removed before the step runs, because a step may
            // spin an event loop of its own, as saving a PDF does, and the timer can fire again
            // within it.
            m_handled = modal;
            m_steps.takeFirst()(modal);
        });
        m_timer.start(20);
    }
    // True as soon as the last step has been taken, even while it is still running.
    bool done() const { return m_steps.isEmpty(); }

private:
    QList<Step> m_steps;
    // A QPointer turns null when the window is destroyed, so a later dialog allocated at the same
    // address is not mistaken for the one already handled.
    QPointer<QWidget> m_handled;
    QTimer m_timer;
};

// Chooses in the report's dialog and presses 确定.
ModalScript::Step choose(const QString& className, const QString& subject, const QString& perPage = QString())
{
    // Everything is captured by value, since the step runs after choose() has returned.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<app::ReportOptionsDialog*>(modal);
        QVERIFY2(dialog, qPrintable(modal->objectName()));
        const auto pick = [dialog](const char* name, const QString& text) {
            // Empty text means the test makes no choice for this box and leaves it as the dialog
            // set it.
            if (text.isEmpty())
                return;
            auto* box = dialog->findChild<QComboBox*>(QString::fromLatin1(name));
            QVERIFY(box);
            QVERIFY(!box->accessibleName().isEmpty());
            // findText() matches the whole text by default and gives -1 when it is absent, so a
            // renamed entry fails here instead of silently clearing the selection.
            const int index = box->findText(text);
            QVERIFY2(index >= 0, qPrintable(text));
            box->setCurrentIndex(index);
        };
        pick("cmbClass", className);
        pick("cmbSubject", subject);
        pick("cmbCardsPerPage", perPage);
        // Accepting the dialog lets the waiting command go on to the preview, which is the next
        // window the script meets.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
    };
}

// Gives null when the window is not a print preview, so each caller checks the result before using
// it.
QPrintPreviewWidget* previewOf(QWidget* modal)
{
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(modal);
    return dialog ? dialog->findChild<QPrintPreviewWidget*>() : nullptr;
}

// Notes the preview's page count and closes it with Esc.
ModalScript::Step notePagesAndClose(int* pages)
{
    // pages is written later, from the timer, so the variable behind it must live until run() has
    // returned.
    return [pages](QWidget* modal) {
        QPrintPreviewWidget* preview = previewOf(modal);
        QVERIFY2(preview, qPrintable(modal->metaObject()->className()));
        *pages = preview->pageCount();
        // The command waits in the preview, so without this key the triggering call would not come
        // back.
        QTest::keyClick(modal, Qt::Key_Escape);
    };
}

} // namespace

// init writes a small school, and a test needing more rows writes it again before opening the
// window. Menu tests build a list of steps, one per expected modal window, and pass it to run(),
// which triggers the command and returns when the windows are closed. PDF tests also install a
// progress hook, which presses the cancel button at a chosen page.
class TestReportMenu : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandsOpenThePreviewWithItsPages_data();
    void commandsOpenThePreviewWithItsPages();
    void levelGates_data();
    void levelGates();
    void savePdfFromThePreviewAndCancelIt();
    void printingToAPdfFileCancelledLeavesNoFile();

private:
    void writeSchool(int studentsInFirstClass, int mathsRows) const;
    void openMainWindow();
    void run(const QString& command, QList<ModalScript::Step> steps);

    std::unique_ptr<testsupport::ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
};

void TestReportMenu::init()
{
    m_folder = std::make_unique<testsupport::ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("1"));
    // 25 and 5 students and 40 rows of 数学 are the numbers that the expected page counts in the
    // data table rest on.
    writeSchool(25, 40);
}

void TestReportMenu::cleanup()
{
    m_main.reset();
    m_messages.reset();
    m_folder.reset();
    // Both hooks live outside the test object, and the save test's lambdas refer to its local
    // variables, so they must be gone before another test draws a page.
    app::setReportProgressHook({});
    app::setPdfPathChooser({});
    testsupport::resetLoginState();
}

// 一班 of `studentsInFirstClass`, 二班 of five; 语文 for everyone, `mathsRows` rows of 数学.
void TestReportMenu::writeSchool(int studentsInFirstClass, int mathsRows) const
{
    testsupport::writeTableRows(m_folder->file(QStringLiteral("tblClass.xml")), QStringLiteral("tblClass"),
                                {{{"id", Value::integer(1)}, {"班级名称", textOf(QStringLiteral("一班"))}},
                                 {{"id", Value::integer(2)}, {"班级名称", textOf(QStringLiteral("二班"))}}});
    testsupport::writeTableRows(m_folder->file(QStringLiteral("tblSubject.xml")),
                                QStringLiteral("tblSubject"),
                                {{{"id", Value::integer(1)}, {"科目", textOf(QStringLiteral("语文"))}},
                                 {{"id", Value::integer(2)}, {"科目", textOf(QStringLiteral("数学"))}}});
    std::vector<TableRow> students;
    std::vector<TableRow> scores;
    const int everyone = studentsInFirstClass + 5;
    for (int i = 0; i < everyone; ++i) {
        // Zero-padded to four digits, so i = 7 gives 学生0007. The score rows must build the name
        // the same way, because they refer to students by name.
        const QString name = QStringLiteral("学生%1").arg(i, 4, 10, QLatin1Char('0'));
        students.push_back(
            {{"id", Value::integer(i + 1)},
             {"学号", textOf(QStringLiteral("2026%1").arg(i, 4, 10, QLatin1Char('0')))},
             {"名字", textOf(name)},
             {"ClassID", textOf(i < studentsInFirstClass ? QStringLiteral("1") : QStringLiteral("2"))}});
        // One row of 语文 per student, with marks from 50 upwards; for 30 students they run from 50
        // to 79.
        scores.push_back({{"id", Value::integer(i + 1)},
                          {"科目", textOf(QStringLiteral("语文"))},
                          {"学生", textOf(name)},
                          {"分数", Value::real(50 + i % 50)}});
    }
    // Ids go on after the 语文 rows, so with 30 students the first is 31. Names wrap around, so row
    // 30 belongs to 学生0000 again and a student can have several rows; marks repeat from 0 to 100.
    for (int i = 0; i < mathsRows; ++i)
        scores.push_back(
            {{"id", Value::integer(everyone + i + 1)},
             {"科目", textOf(QStringLiteral("数学"))},
             {"学生", textOf(QStringLiteral("学生%1").arg(i % everyone, 4, 10, QLatin1Char('0')))},
             {"分数", Value::real(i % 101)}});
    testsupport::writeTableRows(m_folder->file(QStringLiteral("tblStudent.xml")),
                                QStringLiteral("tblStudent"), students);
    testsupport::writeTableRows(m_folder->file(QStringLiteral("tblExam.xml")), QStringLiteral("tblExam"),
                                scores);
}

void TestReportMenu::openMainWindow()
{
    // No registry is passed, unlike in tst_mdifrm, so the window comes up with its own set of
    // children.
    m_main = testsupport::showMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestReportMenu::run(const QString& command, QList<ModalScript::Step> steps)
{
    auto* action = m_main->findChild<QAction*>(command);
    QVERIFY2(action, qPrintable(command));
    // The script has to be running before the trigger, because trigger() does not return until the
    // last modal window has closed.
    ModalScript script(std::move(steps));
    action->trigger();
    // Steps left over mean that fewer windows opened than expected. The check after it catches the
    // opposite case of a window still open.
    QVERIFY2(script.done(), "a window the test waited for did not open");
    QVERIFY(!QApplication::activeModalWidget());
}

void TestReportMenu::commandsOpenThePreviewWithItsPages_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("perPage");
    QTest::addColumn<int>("pages");
    // Landscape A4 holds 20 roster lines, portrait 32 table lines, 25 of the blank sheet's
    // taller lines and, of report cards of two subjects, four.
    QTest::newRow("roster of every class") << "mnuReportRoster"
                                           << "全部班级"
                                           << ""
                                           << "" << 2; // 30 students
    // The five students of 二班 fit easily on a page of 20 lines.
    QTest::newRow("roster of one class") << "mnuReportRoster"
                                         << "二班"
                                         << ""
                                         << "" << 1;
    // 40 rows at 32 to a page make one full page and one of 8.
    QTest::newRow("ranked list") << "mnuReportScores"
                                 << ""
                                 << "数学"
                                 << "" << 2; // 40 rows
    // The boundary case: the 25 students of 一班 exactly fill the 25 lines, and one more would need
    // a second page.
    QTest::newRow("blank sheet") << "mnuReportBlank"
                                 << "一班"
                                 << "语文"
                                 << "" << 1;
    // Five students at one card each.
    QTest::newRow("report cards, a page each") << "mnuReportCards"
                                               << "二班"
                                               << ""
                                               << "每页 1 人" << 5;
    // 25 cards at four to a page fill six pages and leave one card for a seventh.
    QTest::newRow("report cards, as many as fit") << "mnuReportCards"
                                                  << "一班"
                                                  << ""
                                                  << "尽量多" << 7;
    // The statistics cover everything and ask for no choices, so the three choice columns stay
    // empty.
    QTest::newRow("statistics") << "mnuReportSummary"
                                << ""
                                << ""
                                << "" << 1;
}

void TestReportMenu::commandsOpenThePreviewWithItsPages()
{
    QFETCH(QString, command);
    QFETCH(QString, className);
    QFETCH(QString, subject);
    QFETCH(QString, perPage);
    QFETCH(int, pages);
    openMainWindow();
    // Starts at a value no preview can report, so a step that never ran cannot pass for a result.
    int previewed = -1;
    QList<ModalScript::Step> steps;
    // This command opens the preview directly. An extra step for a dialog would be handed the
    // preview instead and throw the order out.
    if (command != QLatin1String("mnuReportSummary"))
        steps << choose(className, subject, perPage);
    steps << notePagesAndClose(&previewed);
    run(command, steps);
    QCOMPARE(previewed, pages);
    QCOMPARE(m_messages->count(), 0);
}

void TestReportMenu::levelGates_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("opens");
    QTest::newRow("roster, ordinary user") << "3"
                                           << "mnuReportRoster" << false;
    QTest::newRow("blank sheet, ordinary user") << "3"
                                                << "mnuReportBlank" << false;
    // The gate stops level 3 only: level 2, which user administration refuses, may open the
    // roster.
    QTest::newRow("roster, administrator") << "2"
                                           << "mnuReportRoster" << true;
    QTest::newRow("ranked list, ordinary user") << "3"
                                                << "mnuReportScores" << true;
    QTest::newRow("report cards, ordinary user") << "3"
                                                 << "mnuReportCards" << true;
    QTest::newRow("statistics, ordinary user") << "3"
                                               << "mnuReportSummary" << true;
}

void TestReportMenu::levelGates()
{
    QFETCH(QString, level);
    QFETCH(QString, command);
    QFETCH(bool, opens);
    // Set after init's level 1 and before the window is opened.
    app::setCurrentUserLevel(level);
    openMainWindow();
    auto* action = m_main->findChild<QAction*>(command);
    QVERIFY(action);
    if (!opens) {
        // A dialog that should not have opened is closed again, so the test fails instead of waiting.
        bool dialogOpened = false;
        // In the expected case this step is never taken, so done() is deliberately not checked
        // here, and run() cannot be used.
        ModalScript closeAny({[&](QWidget* modal) {
            dialogOpened = true;
            QTest::keyClick(modal, Qt::Key_Escape);
        }});
        action->trigger();
        QVERIFY(!dialogOpened);
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(m_messages->prompt(0), AccessDenied);
        QVERIFY(!QApplication::activeModalWidget());
        return;
    }
    int previewed = -1;
    QList<ModalScript::Step> steps;
    if (command != QLatin1String("mnuReportSummary"))
        steps << [](QWidget* modal) {
            QVERIFY(qobject_cast<app::ReportOptionsDialog*>(modal));
            QTest::keyClick(modal, Qt::Key_Return); // the first class and subject, one to a page
        };
    steps << notePagesAndClose(&previewed);
    run(command, steps);
    // The exact number of pages is covered by the other table; here it is enough that the preview
    // opened with something in it.
    QVERIFY(previewed > 0);
    QCOMPARE(m_messages->count(), 0);
}

void TestReportMenu::savePdfFromThePreviewAndCancelIt()
{
    SKIP_WITHOUT_POPPLER();
    // Replaces the tables from init. 700 rows at 32 to a page need 21 full pages and a last one of
    // 28 rows.
    writeSchool(25, 700); // 22 pages of 数学, past the 20 that show progress
    openMainWindow();
    const QString path = m_folder->file(QStringLiteral("数学.pdf"));
    // Takes the place of the file dialog. An unexpected suggestion gets an empty path, so nothing
    // is written to the expected file and the checks on it fail.
    app::setPdfPathChooser([&](QWidget*, const QString& suggested) {
        // Offered in the documents folder, named after the report.
        return suggested.endsWith(QStringLiteral(".pdf")) && suggested.contains(QStringLiteral("成绩单-数学"))
                   ? path
                   : QString();
    });
    int cancelAt = 3;
    int lastDrawn = 0;
    bool saving = false;
    app::setReportProgressHook([&](QProgressDialog& dialog, int drawn) {
        QCOMPARE(dialog.maximum(), 22);
        // The hook also runs while the preview draws its own pages. Those calls must neither
        // cancel nor count, so they are ignored until the save button is about to be pressed.
        if (!saving)
            return;
        lastDrawn = drawn;
        if (drawn == cancelAt) {
            auto* cancel = dialog.findChild<QPushButton*>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("取消"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });

    int previewed = -1;
    // Starts as true, so the check for a missing file fails if the step never got as far as
    // looking.
    bool existedAfterCancel = true;
    run(QStringLiteral("mnuReportScores"),
        {choose(QString(), QStringLiteral("数学")), [&](QWidget* modal) {
             QPrintPreviewWidget* preview = previewOf(modal);
             QVERIFY(preview);
             previewed = preview->pageCount();
             QAction* save = modal->findChild<QAction*>(QStringLiteral("actSavePdf"));
             QVERIFY(save);
             // The action is pressed through its toolbar button, as a user would, which also
             // allows its accessible name to be checked.
             QWidget* button = modal->findChild<QToolBar*>()->widgetForAction(save);
             QVERIFY(button && !button->accessibleName().isEmpty());
             saving = true;
             QTest::mouseClick(button, Qt::LeftButton); // cancelled at page 3
             // Read straight after the click, which returns only when the save has ended; the
             // second save writes to the same path and would hide a file left by the first.
             existedAfterCancel = QFile::exists(path);
             // Matches none of the page numbers from 1 to 22, so the second save runs to the end.
             cancelAt = 0;
             QTest::mouseClick(button, Qt::LeftButton); // saved whole
             QTest::keyClick(modal, Qt::Key_Escape);
         }});
    QCOMPARE(previewed, 22);
    QVERIFY(!existedAfterCancel);
    QCOMPARE(lastDrawn, 22);
    // Two saves but one message: the cancelled save says nothing and the completed one reports the
    // file.
    QCOMPARE(m_messages->count(), 1);
    QVERIFY(m_messages->prompt(0).startsWith(QStringLiteral("PDF文件已保存")));
    QCOMPARE(testsupport::pdfPageCount(path), 22);
    // No temporary is left beside it.
    const QStringList left = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(!left.join(QLatin1Char(' ')).contains(QStringLiteral(".tmp")),
             qPrintable(left.join(QLatin1Char(' '))));
}

void TestReportMenu::printingToAPdfFileCancelledLeavesNoFile()
{
    SKIP_WITHOUT_POPPLER();
    writeSchool(25, 700);
    // Built directly from the exam table in the program folder, without the main window, so this
    // test reaches printReport() with a printer of its own.
    reports::RankedScoresReport report(store::Db().OpenXMl("tblExam"), QStringLiteral("数学"),
                                       app::ScoreThresholds());
    const reports::PageHeading heading{QStringLiteral("第一中学"), QDate(2026, 6, 30)};
    const QString path = m_folder->file(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(reports::defaultPageLayout(report.spec()));

    app::setReportProgressHook([](QProgressDialog& dialog, int drawn) {
        // Cancels at page 5 of 22, well after drawing has begun, so there is partial output to be
        // cleared away.
        if (drawn == 5)
            QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
    });
    QVERIFY(!app::printReport(report, heading, printer, nullptr));
    QVERIFY(!QFile::exists(path));
    // The printer must still carry the caller's file name after a cancelled run, because the same
    // printer is used again below.
    QCOMPARE(printer.outputFileName(), path);

    // Left in place, the hook would cancel the second run at page 5 too.
    app::setReportProgressHook({});
    QVERIFY(app::printReport(report, heading, printer, nullptr));
    QCOMPARE(testsupport::pdfPageCount(path), 22);
    // The pattern has a wildcard on both sides, so a leftover whose name adds something before or
    // after "printed" is found as well.
    QCOMPARE(QDir(m_folder->path()).entryList({QStringLiteral("*printed*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("printed.pdf")});
}

QTEST_MAIN(TestReportMenu)
#include "tst_reportmenu.moc"

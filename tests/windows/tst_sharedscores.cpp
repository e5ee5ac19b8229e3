// Two clerks at one score table: while a score is being corrected in the score entry grid,
// another run saves through its own recordset. A score the other run added stays when Enter
// writes the correction; a correction of the very row the other run changed is refused with the
// conflict message, writes nothing, and the grid then shows the rows as they stand.

#include <QtTest>

#include <QTableView>

#include "app/LoginState.h"
#include "controls/DataGrid.h"
#include "store/Recordset.h"
#include "store/ScoreHistory.h"
#include "store/ScoreSave.h"
#include "store/clsCurrentDb.h"
#include "support/ExamTestSupport.h"
#include "support/MessageRecorder.h"
#include "windows/frmExam.h"

#include <memory>

using testsupport::ScoreRow;
using Scores = std::vector<ScoreRow>;
Q_DECLARE_METATYPE(Scores)

namespace {

constexpr int ScoreColumn = 3;
const QString Conflict = QStringLiteral("该记录已被其他用户修改,请刷新后重试。");

// The other run: tblExam read afresh, one change, saved as the score entry saves.
void otherRunSaves(bool addScore)
{
    std::unique_ptr<store::Recordset> scores = store::Db().OpenXMl("tblExam");
    QVERIFY(scores);
    if (addScore) {
        scores->addNew();
        scores->setField("id", store::Value::integer(3));
        scores->setField("科目", store::Value::text("数学"));
        scores->setField("学生", store::Value::text("李四"));
        scores->setField("分数", store::Value::real(66));
    } else {
        scores->moveTo(1);
        scores->setField("分数", store::Value::real(85));
    }
    const store::ScoreSaveOutcome saved =
        store::saveScoresKeepingHistory(*scores, "other", store::localNow());
    QVERIFY(!saved.conflictRow && saved.lockedSubjects.empty());
}

} // namespace

class TestSharedScores : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void otherRunSavesWhileAScoreIsCorrected_data();
    void otherRunSavesWhileAScoreIsCorrected();

private:
    std::unique_ptr<testsupport::ProgramFolder> m_folder;
    std::unique_ptr<testsupport::MessageRecorder> m_messages;
};

void TestSharedScores::init()
{
    m_folder = std::make_unique<testsupport::ProgramFolder>();
    m_messages = std::make_unique<testsupport::MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("3"));
    testsupport::writeStudentTable(*m_folder, {QStringLiteral("张三"), QStringLiteral("李四")});
    testsupport::writeSubjectTable(*m_folder, {QStringLiteral("数学"), QStringLiteral("语文")});
    testsupport::writeScoreTable(*m_folder, {{1, QStringLiteral("数学"), QStringLiteral("张三"), 90.0},
                                             {2, QStringLiteral("语文"), QStringLiteral("李四"), 80.0}});
}

void TestSharedScores::cleanup()
{
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

void TestSharedScores::otherRunSavesWhileAScoreIsCorrected_data()
{
    QTest::addColumn<bool>("otherAdds"); // else it changes the row being corrected
    QTest::addColumn<Scores>("expected");
    QTest::addColumn<QString>("message"); // its first line; "" for none
    QTest::addColumn<QString>("shown");   // the grid's score of row 1 afterwards

    QTest::newRow("another score added") << true
                                         << Scores{{1, QStringLiteral("数学"), QStringLiteral("张三"), 90.0},
                                                   {2, QStringLiteral("语文"), QStringLiteral("李四"), 77.0},
                                                   {3, QStringLiteral("数学"), QStringLiteral("李四"), 66.0}}
                                         << QString() << QStringLiteral("77");
    QTest::newRow("the same row changed") << false
                                          << Scores{{1, QStringLiteral("数学"), QStringLiteral("张三"), 90.0},
                                                    {2, QStringLiteral("语文"), QStringLiteral("李四"), 85.0}}
                                          << Conflict << QStringLiteral("85");
}

void TestSharedScores::otherRunSavesWhileAScoreIsCorrected()
{
    QFETCH(bool, otherAdds);
    QFETCH(Scores, expected);
    QFETCH(QString, message);
    QFETCH(QString, shown);

    std::unique_ptr<app::mdiFrm> main = testsupport::openScoreMainWindow();
    auto* window = qobject_cast<app::frmExam*>(
        testsupport::runWindowCommand(*main, QStringLiteral("mnuMark"), QStringLiteral("frmExam")));
    QVERIFY(window);
    auto* grid = window->findChild<app::DataGrid*>(QStringLiteral("dg"));
    QVERIFY(grid);
    QTRY_VERIFY(window->isVisible());
    QTableView* view = grid->view();
    const QModelIndex cell = grid->model()->index(1, ScoreColumn);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
    QCOMPARE(view->currentIndex(), cell);

    // The correction is typed; before Enter, the other run saves.
    QTest::keyClick(view, Qt::Key_7);
    QWidget* editor = view->indexWidget(view->currentIndex());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("7"));
    otherRunSaves(otherAdds);
    QTest::keyClick(editor, Qt::Key_Return);

    QTRY_COMPARE(testsupport::describe(testsupport::readScoreTable(*m_folder)),
                 testsupport::describe(expected));
    if (message.isEmpty()) {
        QCOMPARE(m_messages->count(), 0);
    } else {
        QTRY_COMPARE(m_messages->count(), 1);
        const QStringList lines = m_messages->prompt(0).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.first(), message);
        QVERIFY2(lines.size() == 2 && lines[1].contains(QStringLiteral("李四")),
                 qPrintable(m_messages->prompt(0)));
    }
    // The grid shows the table as it stands, the other run's rows with it.
    QTRY_COMPARE(grid->model()->rowCount(), int(expected.size()));
    QTRY_COMPARE(grid->model()->cellText(1, ScoreColumn), shown);
}

QTEST_MAIN(TestSharedScores)
#include "tst_sharedscores.moc"

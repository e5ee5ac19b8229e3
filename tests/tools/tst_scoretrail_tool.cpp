// The table tool's score trail and subject locks, run as a process over a scratch program
// folder: history newest first, of one subject and one student (by name or 学号); lock and
// unlock with who and when; the rewrite and the restore that replace tblExam recording what
// they changed (a score row deleted, a score corrected, a row brought back); a trail that
// cannot be written leaving the write in place; and the refusals.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/ScoreTrailLines.h"
#include "support/StoreTestSupport.h"
#include "support/TableRows.h"
#include "support/TableTool.h"

#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/Recordset.h"
#include "store/ScoreHistory.h"
#include "store/ScoreTables.h"
#include "store/SubjectLocks.h"
#include "store/TableLock.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <memory>
#include <pwd.h>
#include <unistd.h>

using testsupport::runTool;
using testsupport::ToolOutput;

namespace {

// The name the tool signs its locks and trail entries with: the login name of the effective user,
// then the tool's name in brackets. The child runs as the same user as this test, so the value
// worked out here matches what it writes.
QString toolUser()
{
    return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name) + QStringLiteral(" (quillon-tables)");
}

// One score change as the trail stores it. std::nullopt as the old value means there was no score
// before and prints as "(none)"; an empty number leaves out the brackets after the student, as in
// "李娜  (none) -> 90".
store::ScoreChange changeOf(int id, const char* subject, const char* student, const char* number,
                            std::optional<std::string> old, std::optional<std::string> now)
{
    return {store::Value::integer(id), {subject, student, number}, std::move(old), std::move(now), 0};
}

// The history lines after the heading.
QStringList historyLines(const ToolOutput& run)
{
    // Output ends in a newline, so without SkipEmptyParts the list would carry an empty last entry
    // and never match the expected lines.
    QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

using trailtest::trail;

} // namespace

// Each test works on both sides of a process boundary: the tool gets the scratch folder as an
// argument, while the store calls made in this process reach the same folder through the
// application path set in init(). That is how a test can prepare tables for the child and read
// back what it wrote.
class tst_ScoreTrailTool : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void historyNewestFirst_data();
    void historyNewestFirst();
    void historyWithoutATrail();
    void lockAndUnlock();
    void lockKeepsALockAnotherRunSetMeanwhile();
    void rewriteAndRestoreRecordWhatTheyChanged();
    void writeStandsWhenTheTrailCannotBeWritten();
    void refusals_data();
    void refusals();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // The file name is free but the table inside is always tblExam, so a copy under another name
    // can serve as the source of a rewrite onto tblExam.xml.
    void writeScores(const QString& file, const std::vector<testsupport::TableRow>& rows) const
    {
        testsupport::writeTableRows(file, QStringLiteral("tblExam"), rows);
    }
    // Held by pointer so that every test, and every data row, gets a fresh folder; null outside
    // init() and cleanup(), so path() may only be called between them.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// A score row in 数学. Rows with the same id count as the same score: id 1 with 85 in one file and
// 58 in another comes out as a correction, and an id missing from the new file as a deletion.
testsupport::TableRow scoreRow(int id, const char* student, double score, const char* number)
{
    return {{"id", store::Value::integer(id)},
            {"科目", store::Value::text("数学")},
            {"学生", store::Value::text(student)},
            {"分数", store::Value::real(score)},
            {"学号", store::Value::text(number)}};
}

} // namespace

void tst_ScoreTrailTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    store::setAppPathForTesting(m_dir->path().toStdString());
}

void tst_ScoreTrailTool::cleanup()
{
    store::setAppPathForTesting(std::string());
    store::CloseStore();
    // Last, because this deletes the folder from disk; the store has been turned away from it and
    // closed by then.
    m_dir.reset();
}

// Each row gives the arguments that follow `history DIR` and the lines expected under the heading.
// The times and scores are those of the two batches that historyNewestFirst() appends.
void tst_ScoreTrailTool::historyNewestFirst_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines");
    const QString first = QStringLiteral("2026-03-01 08:00:00  ");
    const QString second = QStringLiteral("2026-03-02 09:30:15  ");
    QTest::newRow("every change")
        << QStringList{}
        << QStringList{second + "数学  张伟 (2026001)  80 -> 85  by head  (score row 1)",
                       first + "语文  张伟 (2026001)  (none) -> 70  by teacher  (score row 3)",
                       first + "数学  李娜  (none) -> 90  by teacher  (score row 2)",
                       first + "数学  张伟 (2026001)  (none) -> 80  by teacher  (score row 1)"};
    QTest::newRow("one subject")
        << QStringList{"数学"}
        << QStringList{second + "数学  张伟 (2026001)  80 -> 85  by head  (score row 1)",
                       first + "数学  李娜  (none) -> 90  by teacher  (score row 2)",
                       first + "数学  张伟 (2026001)  (none) -> 80  by teacher  (score row 1)"};
    // Name and 学号 must find the same two changes. The 语文 score of 张伟 stays out because the subject
    // filter applies as well.
    const QStringList zhangInMath{second + "数学  张伟 (2026001)  80 -> 85  by head  (score row 1)",
                                  first + "数学  张伟 (2026001)  (none) -> 80  by teacher  (score row 1)"};
    QTest::newRow("one student by name") << QStringList{"数学", "张伟"} << zhangInMath;
    QTest::newRow("one student by 学号") << QStringList{"数学", "2026001"} << zhangInMath;
    // An empty list sends the test down its other branch, where the "no changes" message is
    // expected.
    QTest::newRow("nobody of that name") << QStringList{"数学", "王芳"} << QStringList{};
}

void tst_ScoreTrailTool::historyNewestFirst()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    // These three share one time, so only their place in the batch can order them: appended as 1,
    // 2, 3, they are listed as 3, 2, 1.
    store::appendScoreHistory({changeOf(1, "数学", "张伟", "2026001", std::nullopt, "80"),
                               changeOf(2, "数学", "李娜", "", std::nullopt, "90"),
                               changeOf(3, "语文", "张伟", "2026001", std::nullopt, "70")},
                              "teacher", {2026, 3, 1, 8, 0, 0, 0, 0});
    store::appendScoreHistory({changeOf(1, "数学", "张伟", "2026001", "80", "85")}, "head",
                              {2026, 3, 2, 9, 30, 15, 0, 0});
    const ToolOutput run = runTool(QStringList{QStringLiteral("history"), m_dir->path()} + arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QString trailFile = path(QStringLiteral("tblExamHistory.xml"));
    // The trail holds four changes here, yet a filter that matches none of them gives the same
    // message and exit code 0 as a folder without a trail.
    if (lines.isEmpty()) {
        QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("no changes recorded in %1\n").arg(trailFile));
        return;
    }
    QVERIFY2(
        run.out.startsWith(QStringLiteral("changes recorded in %1, newest first:\n").arg(trailFile).toUtf8()),
        run.out.constData());
    QCOMPARE(historyLines(run), lines);
}

void tst_ScoreTrailTool::historyWithoutATrail()
{
    const ToolOutput run = runTool({QStringLiteral("history"), m_dir->path()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out),
             QStringLiteral("no changes recorded in %1\n").arg(path(QStringLiteral("tblExamHistory.xml"))));
    // Asking for the history must not create the trail file.
    QVERIFY(!QFile::exists(path(QStringLiteral("tblExamHistory.xml"))));
}

void tst_ScoreTrailTool::lockAndUnlock()
{
    const QString lockFile = path(QStringLiteral("tblExamLock.xml"));
    ToolOutput run = runTool({QStringLiteral("lock"), m_dir->path(), QStringLiteral("数学")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("locked '数学' in %1\n").arg(lockFile));
    std::vector<store::SubjectLock> locks = store::subjectLocks(*store::openLockTable());
    QCOMPARE(locks.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(locks[0].user), toolUser());
    // Asking about two subjects shows that only the locked one comes back.
    QVERIFY(store::lockedAmong({"数学", "语文"}) == std::vector<std::string>{"数学"});

    // A second lock changes nothing.
    const QByteArray locked = testsupport::readAll(lockFile);
    run = runTool({QStringLiteral("lock"), m_dir->path(), QStringLiteral("数学")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("'数学' is locked already; nothing was changed\n"));
    // Comparing bytes also catches a save that keeps the one lock but gives it a new time or user.
    QCOMPARE(testsupport::readAll(lockFile), locked);

    run = runTool({QStringLiteral("unlock"), m_dir->path(), QStringLiteral("数学")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("unlocked '数学' in %1\n").arg(lockFile));
    QVERIFY(store::lockedAmong({"数学"}).empty());

    // Lifting a lock that is not there is refused, so that a mistyped subject shows.
    const QByteArray unlocked = testsupport::readAll(lockFile);
    // The trailing blank makes this another subject; the message must quote it as typed.
    run = runTool({QStringLiteral("unlock"), m_dir->path(), QStringLiteral("数学 ")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(
        QString::fromUtf8(run.err),
        QStringLiteral("quillon-tables: %1: '数学 ' is not locked; nothing was changed\n").arg(lockFile));
    QCOMPARE(testsupport::readAll(lockFile), unlocked);
}

void tst_ScoreTrailTool::lockKeepsALockAnotherRunSetMeanwhile()
{
    // Another run read the lock table before the tool started and saves its lock of 语文 while
    // the tool runs: whichever reads and writes when, both subjects end up locked.
    std::unique_ptr<store::Recordset> other = store::openLockTable();
    // This lock is so far only in the recordset in memory; the file gets it from SaveXml below.
    QVERIFY(store::addLock(*other, "语文", "other", store::localNow()));
    QProcess tool;
    {
        // Held from before the tool starts until the other lock is saved, so a tool that honours
        // it reads the table only afterwards and adds 数学 to 语文. The block must end before the wait
        // for the tool, or the two would wait for each other until the timeout.
        const store::TableLock held(store::tablePath(store::locktable::Table));
        tool.start(QStringLiteral(QUILLON_TABLES_TOOL),
                   {QStringLiteral("lock"), m_dir->path(), QStringLiteral("数学")});
        QVERIFY(tool.waitForStarted(10000));
        QTest::qWait(300); // time for a tool that takes no lock to be done before the other run saves
        store::SaveXml(*other, store::locktable::Table);
    }
    // waitForFinished() returns false for a process that has already ended, which can happen
    // during qWait(), so the state is checked first.
    QVERIFY(tool.state() == QProcess::NotRunning || tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(store::lockedAmong({"数学", "语文"}) == (std::vector<std::string>{"数学", "语文"}));
}

void tst_ScoreTrailTool::rewriteAndRestoreRecordWhatTheyChanged()
{
    const QString scores = path(QStringLiteral("tblExam.xml"));
    writeScores(scores, {scoreRow(1, "张伟", 85, "2026001"), scoreRow(2, "李娜", 90, "2026002")});
    // A corrected copy, written over the table: 张伟 corrected, 李娜's row deleted.
    const QString copy = path(QStringLiteral("corrected.xml"));
    writeScores(copy, {scoreRow(1, "张伟", 58, "2026001")});
    ToolOutput run = runTool({QStringLiteral("rewrite"), copy, scores});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QString by = toolUser();
    // Each entry reads student, old>new, user, with "-" for no score: "90>-" is a deletion, and
    // "->90" further down a row brought back. Newest first, so the deletion was recorded after the
    // correction.
    QCOMPARE(trail(), (QStringList{"李娜 90>- " + by, "张伟 85>58 " + by}));

    // The version replaced is a backup; restoring it brings both scores back, in the trail too.
    const QStringList backups = QDir(path(QStringLiteral("backup"))).entryList({QStringLiteral("tblExam-*")});
    QCOMPARE(backups.size(), 1);
    // restore takes the backup's bare file name, not its path.
    run = runTool({QStringLiteral("restore"), m_dir->path(), backups[0]});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // The restore adds two entries on top and leaves the earlier two standing; the trail is not
    // wound back.
    QCOMPARE(trail(),
             (QStringList{"李娜 ->90 " + by, "张伟 58>85 " + by, "李娜 90>- " + by, "张伟 85>58 " + by}));

    // A rewrite that changes no score adds no row.
    run = runTool({QStringLiteral("rewrite"), scores, scores});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(trail().size(), 4);
}

void tst_ScoreTrailTool::writeStandsWhenTheTrailCannotBeWritten()
{
    const QString scores = path(QStringLiteral("tblExam.xml"));
    writeScores(scores, {scoreRow(1, "张伟", 85, "2026001")});
    // A trail file that exists but cannot be read as a table makes the recording fail while
    // tblExam itself can still be written.
    QVERIFY(testsupport::writeAll(path(QStringLiteral("tblExamHistory.xml")), "not a table"));
    const QString copy = path(QStringLiteral("corrected.xml"));
    writeScores(copy, {scoreRow(1, "张伟", 58, "2026001")});
    const ToolOutput run = runTool({QStringLiteral("rewrite"), copy, scores});
    // The exit code speaks for the table, which was written; the trail's failure shows only on
    // stderr.
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains("is written, but the score trail could not be"), run.err.constData());
    QCOMPARE(testsupport::readAll(scores), testsupport::readAll(copy));
    // The unreadable trail must be left as found, not replaced by a new one.
    QCOMPARE(testsupport::readAll(path(QStringLiteral("tblExamHistory.xml"))), QByteArray("not a table"));
}

// Exit code 2 goes with a wrong number of arguments, 1 with a well-formed call that fails. "%1"
// stands for the scratch folder, which cannot be filled in here because Qt Test runs the data
// function before init() has made it.
void tst_ScoreTrailTool::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("history without DIR")
        << QStringList{"history"} << 2 << QStringLiteral("history takes DIR");
    QTest::newRow("history with too much")
        << QStringList{"history", "%1", "a", "b", "c"} << 2 << QStringLiteral("history takes DIR");
    QTest::newRow("lock without SUBJECT")
        << QStringList{"lock", "%1"} << 2 << QStringLiteral("lock takes DIR");
    QTest::newRow("unlock of no folder") << QStringList{"unlock", "%1/none", "数学"} << 1
                                         << QStringLiteral("not a folder; nothing was changed");
    QTest::newRow("history of a damaged trail")
        << QStringList{"history", "%1"} << 1 << QStringLiteral("tblExamHistory.xml");
}

void tst_ScoreTrailTool::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // Written for every row, though only the last one is about it, so that each refusal can be
    // checked to leave an existing file untouched.
    QVERIFY(testsupport::writeAll(path(QStringLiteral("tblExamHistory.xml")), "<xml"));
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%1"), m_dir->path());
    const ToolOutput run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(run.err).contains(error), run.err.constData());
    // Neither a lock without a subject nor an unlock in a missing folder may leave a lock table
    // behind.
    QVERIFY(!QFile::exists(path(QStringLiteral("tblExamLock.xml"))));
    QCOMPARE(testsupport::readAll(path(QStringLiteral("tblExamHistory.xml"))), QByteArray("<xml"));
}

QTEST_GUILESS_MAIN(tst_ScoreTrailTool)
#include "tst_scoretrail_tool.moc"

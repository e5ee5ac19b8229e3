// The score trail, the subject locks and the score save that puts them together, over real
// files in a scratch program folder: what counts as a change between two versions of tblExam,
// the trail made on first use and read newest first, a trail that cannot be written, the locks
// set, asked about and lifted, and a save refused by a lock. These are what an import calls.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/FileTableSource.h"
#include "store/Recordset.h"
#include "store/ScoreHistory.h"
#include "store/ScoreSave.h"
#include "store/ScoreTables.h"
#include "store/StoreError.h"
#include "store/SubjectLocks.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"
#include "support/StoreTestSupport.h"
#include "support/TableRows.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One score row: id, 科目, 学生, 分数 (none: no value), 学号.
struct Score {
    // Need not be unique within a table: one case gives two rows the id 5 to see how they are told
    // apart.
    int id;
    std::string subject;
    std::string student;
    // None leaves the field of the new row unset, which is how the tests get a row that exists but
    // holds no score.
    std::optional<double> score;
    // Empty also leaves its field unset, so such a row looks like one whose student never got a
    // number.
    std::string number;
};

// Starts from the shipped tblExam so that the rows sit under the real columns, then adds the given
// ones. The "@" positions the tests expect are indexes into the given list, so the shipped table
// must bring no rows of its own.
store::Table scoreTable(const std::vector<Score>& rows)
{
    store::Recordset table(
        store::readTableFile(testsupport::shippedTablePath(QStringLiteral("tblExam")).toStdString()));
    for (const Score& row : rows) {
        table.addNew();
        table.setField("id", store::Value::integer(row.id));
        table.setField("科目", store::Value::text(row.subject));
        table.setField("学生", store::Value::text(row.student));
        if (row.score)
            table.setField("分数", store::Value::real(*row.score));
        if (!row.number.empty())
            table.setField("学号", store::Value::text(row.number));
    }
    // Settles the added rows, so that a test which opens a Recordset on the result has its own
    // edits pending and not these inserts.
    table.updateBatch();
    return table.table();
}

// A change as one line: "id subject student/number old>new @row".
std::string describe(const store::ScoreChange& change)
{
    // A missing score prints as "-", so a new score of 77 reads "->77" and a deleted 85 reads
    // "85>-".
    const auto score = [](const std::optional<std::string>& s) { return s ? *s : std::string("-"); };
    return change.scoreId.toText() + " " + change.owner.subject + " " + change.owner.student + "/" +
           change.owner.studentNumber + " " + score(change.oldScore) + ">" + score(change.newScore) + " @" +
           std::to_string(change.rowAfter);
}

// Keeps the order of the changes, so a comparison with the expected lines also checks the order in
// which they are reported.
QStringList describe(const std::vector<store::ScoreChange>& changes)
{
    QStringList lines;
    for (const store::ScoreChange& change : changes)
        lines << QString::fromStdString(describe(change));
    return lines;
}

// An entry starts with its own id in the trail, then the id of the score row: "3 7 语文 李娜/ 90>-
// head" is trail row 3 about score 7. The time is left out here and checked separately where it
// matters.
QStringList describe(const std::vector<store::HistoryEntry>& entries)
{
    const auto score = [](const std::optional<std::string>& s) { return s ? *s : std::string("-"); };
    QStringList lines;
    for (const store::HistoryEntry& entry : entries)
        lines << QString::fromStdString(entry.id + " " + entry.scoreId + " " + entry.owner.subject + " " +
                                        entry.owner.student + "/" + entry.owner.studentNumber + " " +
                                        score(entry.oldScore) + ">" + score(entry.newScore) + " " +
                                        entry.user);
    return lines;
}

// One fixed moment for each save and append, so the stored text can be compared exactly: it must
// read back as "2026-06-14 17:30:05".
const store::DateTime When{2026, 6, 14, 17, 30, 5, 0, 0};

// Makes a change by hand for the tests that feed the trail directly, without comparing two tables.
// The scores are texts here, as the trail takes them. The row position is a plain 0, since none of
// these tests looks at it.
store::ScoreChange change(int id, const std::string& subject, const std::string& student,
                          std::optional<std::string> oldScore, std::optional<std::string> newScore,
                          const std::string& number = {})
{
    return {
        store::Value::integer(id), {subject, student, number}, std::move(oldScore), std::move(newScore), 0};
}

// The table files, with another run's step made once just as this run reads or saves the
// score trail: whatever this run holds of the trail by then, the other run's rows are there.
class OtherRunAtTheTrail : public store::TableSource {
public:
    // The step is kept until the trail is first touched; installing the source does not run it.
    explicit OtherRunAtTheTrail(std::function<void()> step) : m_step(std::move(step)) {}

    // The step runs after the files have been read, so the caller gets rows that are already out
    // of date: the other run's row is in the file but not in the returned recordset.
    std::unique_ptr<store::Recordset> read(const std::string& table) override
    {
        std::unique_ptr<store::Recordset> read = m_files.read(table);
        stepAt(table);
        return read;
    }
    // Here the step comes before the write, so the file has already moved on when the caller's
    // changes reach it.
    store::SaveResult save(const std::string& table, const store::TableChanges& changes,
                           const store::WholeTableCheck& check) override
    {
        stepAt(table);
        return m_files.save(table, changes, check);
    }

private:
    void stepAt(const std::string& table)
    {
        // Other tables pass straight through, and so does the trail once the step has been used
        // up.
        if (table != store::historytable::Table || !m_step)
            return;
        // The step itself appends to the trail and so comes back through this same source. It is
        // moved out and the member cleared before the call, otherwise it would start itself again
        // without end. The explicit null is needed because a moved-from std::function is not
        // guaranteed to be empty.
        const std::function<void()> step = std::move(m_step);
        m_step = nullptr;
        step();
    }

    // Does the real reading and saving, so the interleaving is played out on actual files.
    store::FileTableSource m_files;
    std::function<void()> m_step;
};

} // namespace

using Scores = std::vector<Score>;
// Lets a whole list of rows travel as one column of test data. It has to stand outside any
// namespace and ahead of the code that uses the type as a column.
Q_DECLARE_METATYPE(Scores)

class tst_ScoreHistory : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this pair around each test function, and around each data row of a data-driven
    // one, so no case sees the files of another.
    void init();
    void cleanup();

    void changesBetweenTwoVersions_data();
    void changesBetweenTwoVersions();
    void changesAcrossTheNumberColumn();
    void trailIsMadeOnFirstUseAndReadNewestFirst();
    void trailOfOneOwner_data();
    void trailOfOneOwner();
    void appendKeepsWhatAnotherRunAppended();
    void trailThatCannotBeReadIsNotWrittenOver_data();
    void trailThatCannotBeReadIsNotWrittenOver();
    void locksAreSetAskedAboutAndLifted();
    void lockTableThatCannotBeReadRefuses();
    void saveRecordsWhatItChanged();
    void saveRecordsAnEditedIdAgainstTheRowItself();
    void saveOfALockedSubjectWritesNothing();
    void saveWithATrailThatCannotBeWritten();
    void saveThatFailsRecordsNothing();

private:
    // Valid only between init() and cleanup(), while the scratch folder exists.
    QString file(const QString& name) const { return m_dir->path() + QLatin1Char('/') + name; }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ScoreHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // From here on the store functions that take no path work in the scratch folder; without this
    // they would look for their tables elsewhere.
    store::setAppPathForTesting(m_dir->path().toStdString());
}

void tst_ScoreHistory::cleanup()
{
    // Takes away the source a test may have installed, even when that test stopped at a failed
    // check. Otherwise its step could act on the trail of a later test.
    store::Db().setSource(nullptr);
    store::setAppPathForTesting(std::string());
    // The folder goes last, once the store no longer points into it.
    m_dir.reset();
}

// Each row gives the table before, the table after and the expected lines. Rows are matched by id
// and not by position, and a score belongs to its owner, so a change of student is not a
// correction but a loss and a gain.
void tst_ScoreHistory::changesBetweenTwoVersions_data()
{
    QTest::addColumn<Scores>("before");
    QTest::addColumn<Scores>("after");
    QTest::addColumn<QStringList>("changes");

    const Scores two{{1, "数学", "张伟", 85, "2026001"}, {2, "语文", "李娜", 90, "2026002"}};
    QTest::newRow("nothing changed") << two << two << QStringList();
    QTest::newRow("new score") << two << Scores{two[0], two[1], {3, "数学", "李娜", 77, "2026002"}}
                               << QStringList{"3 数学 李娜/2026002 ->77 @2"};
    QTest::newRow("correction") << two << Scores{{1, "数学", "张伟", 58, "2026001"}, two[1]}
                                << QStringList{"1 数学 张伟/2026001 85>58 @0"};
    // The position -1 says that no row is left to point at. Compare the emptied score below, which
    // has the same "85>-" but still its row at 0.
    QTest::newRow("score row deleted")
        << two << Scores{two[1]} << QStringList{"1 数学 张伟/2026001 85>- @-1"};
    // Only the name differs, 85 stays 85, yet two changes come out: the old owner loses the score
    // with no row of its own (-1), then the new owner gains it at row 0.
    QTest::newRow("student edited: the score leaves one and comes to the other")
        << two << Scores{{1, "数学", "王芳", 85, "2026001"}, two[1]}
        << QStringList{"1 数学 张伟/2026001 85>- @-1", "1 数学 王芳/2026001 ->85 @0"};
    // The row is new, but it goes from no score to no score, so there is nothing to report.
    QTest::newRow("a row without a score is no score")
        << two << Scores{two[0], two[1], {3, "数学", "李娜", std::nullopt, ""}} << QStringList();
    QTest::newRow("a score emptied") << two << Scores{{1, "数学", "张伟", std::nullopt, "2026001"}, two[1]}
                                     << QStringList{"1 数学 张伟/2026001 85>- @0"};
    // Rows of one id pair in order: the second of id 5 is the one corrected.
    QTest::newRow("repeated ids pair in order")
        << Scores{{5, "数学", "张伟", 60, ""}, {5, "语文", "张伟", 70, ""}}
        << Scores{{5, "数学", "张伟", 60, ""}, {5, "语文", "张伟", 75, ""}}
        << QStringList{"5 语文 张伟/ 70>75 @1"};
    // Ids 1 and 2 move from positions 0 and 1 to 1 and 2. Matching by position would report every
    // row as changed; matching by id reports the new row alone.
    QTest::newRow("a row inserted before others changes nothing of theirs")
        << two << Scores{{9, "英语", "陈静", 66, ""}, two[0], two[1]} << QStringList{"9 英语 陈静/ ->66 @0"};
}

void tst_ScoreHistory::changesBetweenTwoVersions()
{
    QFETCH(Scores, before);
    QFETCH(Scores, after);
    QFETCH(QStringList, changes);
    QCOMPARE(describe(store::scoreChanges(scoreTable(before), scoreTable(after))), changes);
}

void tst_ScoreHistory::changesAcrossTheNumberColumn()
{
    // A file from before the 学号 column gains it with the next score: its old rows are the
    // same scores of the same owners.
    store::Table old = scoreTable({{1, "数学", "张伟", 85, ""}});
    // Relies on 学号 being the last column of the shipped table. The rows must lose their last value
    // too, so that values and columns still line up.
    old.schema.columns.pop_back();
    for (store::Row& row : old.rows)
        row.values.pop_back();
    const store::Table now = scoreTable({{1, "数学", "张伟", 85, ""}, {2, "数学", "李娜", 90, "2026002"}});
    // Row 1 has no number on either side, once because the column is missing and once because the
    // field is unset. The two must count as equal, or each old score would appear to change owner.
    QCOMPARE(describe(store::scoreChanges(old, now)), QStringList{"2 数学 李娜/2026002 ->90 @1"});
}

void tst_ScoreHistory::trailIsMadeOnFirstUseAndReadNewestFirst()
{
    QVERIFY(store::readScoreHistory().empty()); // no file: no changes, no error
    // The first append has to create the file. Trail ids run on across appends: this one gives 1,
    // the next gives 2 and 3 in the order of its list, and reading newest first returns 3, 2, 1.
    store::appendScoreHistory({change(4, "数学", "张伟", std::nullopt, "85", "2026001")}, "teacher", When);
    store::appendScoreHistory(
        {change(4, "数学", "张伟", "85", "58", "2026001"), change(7, "语文", "李娜", "90", std::nullopt)},
        "head", When);
    // Nothing to record writes nothing.
    const QByteArray written = testsupport::readAll(file(QStringLiteral("tblExamHistory.xml")));
    store::appendScoreHistory({}, "nobody", When);
    QCOMPARE(testsupport::readAll(file(QStringLiteral("tblExamHistory.xml"))), written);

    QCOMPARE(describe(store::readScoreHistory()),
             (QStringList{"3 7 语文 李娜/ 90>- head", "2 4 数学 张伟/2026001 85>58 head",
                          "1 4 数学 张伟/2026001 ->85 teacher"}));
    QCOMPARE(store::readScoreHistory().front().time, std::string("2026-06-14 17:30:05"));

    // The file declares its columns as the shipped tables do, the time as a date and time.
    const store::Table trail = store::readTableFile(file(QStringLiteral("tblExamHistory.xml")).toStdString());
    QStringList columns;
    for (const store::Column& column : trail.schema.columns)
        columns << QString::fromStdString(column.name);
    QCOMPARE(columns,
             (QStringList{"id", "考试id", "科目", "学生", "旧分数", "新分数", "用户", "时间", "学号"}));
    QCOMPARE(trail.schema.columns[7].type, store::ColumnType::DateTime);
    QCOMPARE(trail.schema.columns[1].type, store::ColumnType::Int32);
    QVERIFY(!trail.hasPendingChanges());
    // The file keeps its rows oldest first, so index 2 is trail row 3, the deletion, although
    // readScoreHistory() returns that entry first.
    QVERIFY(trail.rows[2].values[5].isNull()); // 新分数 empty for a deleted score
}

// The expected lines refer to the five changes appended in the test function, which get the trail
// ids 1 to 5 in that order.
void tst_ScoreHistory::trailOfOneOwner_data()
{
    QTest::addColumn<QString>("student");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("entries");
    // Two students named 张伟, and a row from before the 学号 column.
    QTest::newRow("by 学号") << QStringLiteral("张伟") << QStringLiteral("2026001")
                             << QStringList{"3 1 数学 张伟/2026001 58>85 u", "1 1 数学 张伟/2026001 ->58 u"};
    QTest::newRow("the other of the name")
        << QStringLiteral("张伟") << QStringLiteral("2026003") << QStringList{"2 2 数学 张伟/2026003 ->70 u"};
    // With no number to go by, the name decides: 王芳 is found as trail row 4.
    QTest::newRow("a row without 学号 by the name")
        << QStringLiteral("王芳") << QString() << QStringList{"4 9 数学 王芳/ ->60 u"};
}

void tst_ScoreHistory::trailOfOneOwner()
{
    QFETCH(QString, student);
    QFETCH(QString, number);
    QFETCH(QStringList, entries);
    store::appendScoreHistory({change(1, "数学", "张伟", std::nullopt, "58", "2026001"),
                               change(2, "数学", "张伟", std::nullopt, "70", "2026003"),
                               change(1, "数学", "张伟", "58", "85", "2026001"),
                               change(9, "数学", "王芳", std::nullopt, "60"),
                               change(1, "语文", "张伟", std::nullopt, "99", "2026001")},
                              "u", When);
    // The subject is part of the owner too: trail row 5 has the same student and number but
    // belongs to 语文, so it must not turn up in any of the cases.
    const store::ScoreOwner owner{"数学", student.toStdString(), number.toStdString()};
    QCOMPARE(describe(store::readScoreHistory(
                 [&](const store::HistoryEntry& entry) { return store::isHistoryOf(entry, owner); })),
             entries);
}

void tst_ScoreHistory::appendKeepsWhatAnotherRunAppended()
{
    // Written before the source is swapped, so trail row 1 is in place for both runs.
    store::appendScoreHistory({change(1, "数学", "张伟", std::nullopt, "58", "2026001")}, "teacher", When);
    // The other run's append goes through the same source, which by then has given up its step and
    // simply passes it on to the files.
    store::Db().setSource(std::make_unique<OtherRunAtTheTrail>(
        [] { store::appendScoreHistory({change(2, "语文", "李娜", std::nullopt, "90")}, "other", When); }));
    // This append sets off the other run's. Seen from a trail that ends at 1, both new rows would
    // take id 2; the other run gets there first, so this row must end up as 3 and the other's must
    // survive.
    store::appendScoreHistory({change(1, "数学", "张伟", "58", "85", "2026001")}, "teacher", When);
    // Both runs' rows, each with an id of its own by the id rule.
    QCOMPARE(describe(store::readScoreHistory()),
             (QStringList{"3 1 数学 张伟/2026001 58>85 teacher", "2 2 语文 李娜/ ->90 other",
                          "1 1 数学 张伟/2026001 ->58 teacher"}));
}

void tst_ScoreHistory::trailThatCannotBeReadIsNotWrittenOver_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("damaged file") << false;
    QTest::newRow("a folder in its place") << true;
}

void tst_ScoreHistory::trailThatCannotBeReadIsNotWrittenOver()
{
    QFETCH(bool, folder);
    const QString path = file(QStringLiteral("tblExamHistory.xml"));
    if (folder)
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(testsupport::writeAll(path, "<xml>not a table"));
    const QByteArray before = testsupport::readAll(path);
    // An unreadable trail must not be taken for a missing one. Starting a new file here would wipe
    // out whatever could still be rescued from the old one.
    QVERIFY_THROWS_EXCEPTION(store::StoreError,
                             store::appendScoreHistory({change(1, "数学", "张伟", "1", "2")}, "u", When));
    QVERIFY_THROWS_EXCEPTION(store::StoreError, store::readScoreHistory());
    QCOMPARE(testsupport::readAll(path), before);
    // The byte comparison covers the damaged file; for the folder it is this check that shows it
    // was not replaced.
    QCOMPARE(QFileInfo(path).isDir(), folder);
}

void tst_ScoreHistory::locksAreSetAskedAboutAndLifted()
{
    QVERIFY(store::lockedAmong({"数学"}).empty()); // no file: nothing locked
    // Opening works without a file as well. Locks are added to this recordset in memory and count
    // for lockedAmong() only after SaveXml() has stored them.
    std::unique_ptr<store::Recordset> locks = store::openLockTable();
    QVERIFY(store::addLock(*locks, "数学", "admin", When));
    QVERIFY(!store::addLock(*locks, "数学", "admin", When)); // once only
    QVERIFY(store::addLock(*locks, "语文", "admin", When));
    store::SaveXml(*locks, store::locktable::Table);

    // The answer follows the order of the question, not that of the locks, and names a subject
    // once however often it is asked about. 英语 is not locked and drops out, and the form with a
    // trailing space adds no entry of its own.
    QCOMPARE(store::lockedAmong({"英语", "语文", "数学", "语文", "数学 "}),
             (std::vector<std::string>{"语文", "数学"}));
    // Opened afresh, so the checks below see what was stored and not what the first recordset
    // still held.
    locks = store::openLockTable();
    const std::vector<store::SubjectLock> all = store::subjectLocks(*locks);
    QCOMPARE(all.size(), std::size_t(2));
    QCOMPARE(all[0].subject, std::string("数学"));
    QCOMPARE(all[0].user, std::string("admin"));
    QCOMPARE(all[0].time, std::string("2026-06-14 17:30:05"));

    // The result is the number of locks removed. Lifting one that is no longer there gives 0 and
    // is not an error.
    QCOMPARE(store::removeLocks(*locks, "数学"), std::size_t(1));
    QCOMPARE(store::removeLocks(*locks, "数学"), std::size_t(0));
    store::SaveXml(*locks, store::locktable::Table);
    QCOMPARE(store::lockedAmong({"数学", "语文"}), std::vector<std::string>{"语文"});
    QVERIFY(!store::readTableFile(file(QStringLiteral("tblExamLock.xml")).toStdString()).hasPendingChanges());
}

void tst_ScoreHistory::lockTableThatCannotBeReadRefuses()
{
    QVERIFY(testsupport::writeAll(file(QStringLiteral("tblExamLock.xml")), "garbage"));
    QVERIFY_THROWS_EXCEPTION(store::StoreError, store::lockedAmong({"数学"}));
    QVERIFY_THROWS_EXCEPTION(store::StoreError, store::openLockTable());
    // A save cannot tell whether the subject is locked: it writes nothing.
    const store::Table before = scoreTable({{1, "数学", "张伟", 85, ""}});
    store::writeTableFile(before, file(QStringLiteral("tblExam.xml")).toStdString());
    const QByteArray scores = testsupport::readAll(file(QStringLiteral("tblExam.xml")));
    store::Recordset changed(before);
    // A Recordset opened on a table stands at its first row, so this edits the 85 without any
    // move.
    changed.setField("分数", store::Value::real(58));
    // Unlike a locked subject, which is reported in the outcome, an unreadable lock table throws,
    // and it must do so before either the scores or the trail are touched.
    QVERIFY_THROWS_EXCEPTION(store::StoreError, store::saveScoresKeepingHistory(changed, "u", When));
    QCOMPARE(testsupport::readAll(file(QStringLiteral("tblExam.xml"))), scores);
    QVERIFY(!QFile::exists(file(QStringLiteral("tblExamHistory.xml"))));
}

void tst_ScoreHistory::saveRecordsWhatItChanged()
{
    const store::Table before = scoreTable({{1, "数学", "张伟", 85, "2026001"}, {2, "语文", "李娜", 90, ""}});
    store::writeTableFile(before, file(QStringLiteral("tblExam.xml")).toStdString());
    store::Recordset changed(before);
    // The second row is deleted first and the first one edited afterwards, yet the changes come
    // back with the surviving row first and the deleted one at the end. The order of editing does
    // not show.
    changed.moveTo(1);
    changed.deleteCurrent();
    changed.moveFirst();
    changed.setField("分数", store::Value::real(58));
    const store::ScoreSaveOutcome saved = store::saveScoresKeepingHistory(changed, "teacher", When);
    QVERIFY(saved.lockedSubjects.empty());
    QVERIFY(!saved.historyError);
    QCOMPARE(describe(saved.changes), (QStringList{"1 数学 张伟/2026001 85>58 @0", "2 语文 李娜/ 90>- @-1"}));
    // The saved score file still carries the deletion as a pending one, whereas the trail file is
    // written with nothing pending.
    QCOMPARE(testsupport::tableRows(file(QStringLiteral("tblExam.xml")), {"id", "分数"}),
             (QStringList{"1|58*", "* pending deletes"}));
    QCOMPARE(describe(store::readScoreHistory()),
             (QStringList{"2 2 语文 李娜/ 90>- teacher", "1 1 数学 张伟/2026001 85>58 teacher"}));

    // A save that changes no score writes no trail row.
    const store::Table now = store::readTableFile(file(QStringLiteral("tblExam.xml")).toStdString());
    // The table just read back still carries the marks of the first save. Those must not count as
    // new changes, or 85>58 would be recorded a second time.
    const store::ScoreSaveOutcome again =
        store::saveScoresKeepingHistory(store::Recordset(now), "teacher", When);
    QVERIFY(again.changes.empty());
    QCOMPARE(store::readScoreHistory().size(), std::size_t(2));
}

void tst_ScoreHistory::saveRecordsAnEditedIdAgainstTheRowItself()
{
    // The first row takes the id of the second: its score leaves id 3 and comes to id 4, and the
    // unchanged row of id 4 is no part of the change.
    const store::Table before = scoreTable({{3, "数学", "张伟", 70, ""}, {4, "数学", "李娜", 80, ""}});
    store::writeTableFile(before, file(QStringLiteral("tblExam.xml")).toStdString());
    store::Recordset changed(before);
    // Two rows now have the id 4. Matching by id alone could set 张伟's 75 against 李娜's 80, so the
    // save has to go by the row itself.
    changed.setField("id", store::Value::integer(4));
    changed.setField("分数", store::Value::real(75));
    // No id is given: the save assigns it, and the change must carry the assigned number, 5, which
    // follows the highest existing id of 4.
    changed.addNew();
    changed.setField("科目", store::Value::text("语文"));
    changed.setField("学生", store::Value::text("王芳"));
    changed.setField("分数", store::Value::real(66));
    const store::ScoreSaveOutcome saved = store::saveScoresKeepingHistory(changed, "teacher", When);
    // Rows that exist after the save come first by position, 0 and then 2, followed by the score
    // that left id 3. 李娜's row at position 1 is absent because it did not change.
    QCOMPARE(describe(saved.changes),
             (QStringList{"4 数学 张伟/ ->75 @0", "5 语文 王芳/ ->66 @2", "3 数学 张伟/ 70>- @-1"}));
}

void tst_ScoreHistory::saveOfALockedSubjectWritesNothing()
{
    const store::Table before = scoreTable({{1, "数学", "张伟", 85, ""}, {2, "语文", "李娜", 90, ""}});
    store::writeTableFile(before, file(QStringLiteral("tblExam.xml")).toStdString());
    std::unique_ptr<store::Recordset> locks = store::openLockTable();
    store::addLock(*locks, "语文", "admin", When);
    // The lock has to be on disk before the save, which is handed no lock table and looks it up
    // for itself.
    store::SaveXml(*locks, store::locktable::Table);
    const QByteArray scores = testsupport::readAll(file(QStringLiteral("tblExam.xml")));

    // One change of 数学 and one of 语文: the lock of 语文 refuses the whole save.
    store::Recordset changed(before);
    changed.setField("分数", store::Value::real(58));
    changed.moveNext();
    changed.setField("分数", store::Value::real(91));
    const store::ScoreSaveOutcome refused = store::saveScoresKeepingHistory(changed, "teacher", When);
    // Only the subject that stood in the way is named; 数学 was changed as well but is not locked.
    QCOMPARE(refused.lockedSubjects, std::vector<std::string>{"语文"});
    QVERIFY(refused.changes.empty());
    QCOMPARE(testsupport::readAll(file(QStringLiteral("tblExam.xml"))), scores);
    QVERIFY(!QFile::exists(file(QStringLiteral("tblExamHistory.xml"))));

    // Lifted, the same save goes through.
    locks = store::openLockTable();
    store::removeLocks(*locks, "语文");
    store::SaveXml(*locks, store::locktable::Table);
    // The same recordset is passed again, so a refusal must leave its edits pending. Both changes,
    // 85 to 58 and 90 to 91, then go through together.
    QCOMPARE(store::saveScoresKeepingHistory(changed, "teacher", When).changes.size(), std::size_t(2));
    QCOMPARE(store::readScoreHistory().size(), std::size_t(2));
}

void tst_ScoreHistory::saveWithATrailThatCannotBeWritten()
{
    const store::Table before = scoreTable({{1, "数学", "张伟", 85, ""}});
    store::writeTableFile(before, file(QStringLiteral("tblExam.xml")).toStdString());
    // A folder under the trail's name makes the trail unusable while the score table beside it can
    // still be replaced.
    QVERIFY(QDir().mkdir(file(QStringLiteral("tblExamHistory.xml"))));
    store::Recordset changed(before);
    changed.setField("分数", store::Value::real(58));
    // This must return and not throw: by the time the trail fails the scores are already stored,
    // and an exception would make the caller believe that nothing was saved.
    const store::ScoreSaveOutcome saved = store::saveScoresKeepingHistory(changed, "teacher", When);
    // The scores are saved; the outcome says why the trail is not.
    QVERIFY(saved.historyError);
    QVERIFY2(saved.historyError->file().find("tblExamHistory.xml") != std::string::npos,
             saved.historyError->what());
    QCOMPARE(testsupport::tableRows(file(QStringLiteral("tblExam.xml")), {"id", "分数"}),
             QStringList{"1|58*"});
}

void tst_ScoreHistory::saveThatFailsRecordsNothing()
{
    // The score table cannot be replaced (a folder stands where it should be): the trail must
    // not tell of a change that did not happen.
    const store::Table before = scoreTable({{1, "数学", "张伟", 85, ""}});
    // The edits come from the table in memory, so the score file is not needed to prepare them;
    // the failure comes when the save reaches the folder.
    QVERIFY(QDir().mkdir(file(QStringLiteral("tblExam.xml"))));
    store::Recordset changed(before);
    changed.setField("分数", store::Value::real(58));
    QVERIFY_THROWS_EXCEPTION(store::StoreError, store::saveScoresKeepingHistory(changed, "teacher", When));
    // Shows the order the save has to keep: scores first, trail afterwards. With the trail written
    // first, a row telling of 85>58 would be left behind here.
    QVERIFY(!QFile::exists(file(QStringLiteral("tblExamHistory.xml"))));
}

// The tests need no windows, so a core application is enough and they can run without a display.
QTEST_GUILESS_MAIN(tst_ScoreHistory)
#include "tst_scorehistory.moc"

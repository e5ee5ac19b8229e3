// The score trail and the subject locks on a PostgreSQL database of the test's own, as the
// score entry uses them through Db(): a recorded score leaves its trail row in the database and
// nothing in the program folder; a subject locked there refuses a score until it is unlocked.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "database/PgTableSource.h"
#include "store/AppPath.h"
#include "store/Recordset.h"
#include "store/ScoreHistory.h"
#include "store/ScoreSave.h"
#include "store/ScoreTables.h"
#include "store/SubjectLocks.h"
#include "store/clsCurrentDb.h"
#include "support/PostgresServer.h"

#include <memory>
#include <string>

namespace {

const store::DateTime When{2026, 6, 14, 17, 30, 5, 0, 0};

// A new score entered as the score entry enters it: a row added to the table as read, saved
// with its trail.
store::ScoreSaveOutcome recordScore(const std::string& subject, const std::string& student, double score,
                                    const std::string& number)
{
    std::unique_ptr<store::Recordset> scores = store::Db().OpenXMl(store::examtable::Table);
    if (!scores)
        return {};
    scores->addNew();
    scores->setField(store::examtable::Subject, store::Value::text(subject));
    scores->setField(store::examtable::Student, store::Value::text(student));
    scores->setField(store::examtable::Score, store::Value::real(score));
    scores->setField(store::examtable::StudentNumber, store::Value::text(number));
    return store::saveScoresKeepingHistory(*scores, "teacher", When);
}

// The trail as the database holds it, read by a source of its own: "id 考试id 科目 学生/学号 old>new 用户".
QStringList trailRows(const std::string& url)
{
    database::PgTableSource source(url);
    const std::unique_ptr<store::Recordset> trail = source.read(store::historytable::Table);
    QStringList rows;
    for (int row = 0; trail && row < trail->recordCount(); ++row) {
        const auto text = [&](const std::string& column) {
            const store::Value& value = trail->valueAt(row, trail->fieldIndex(column));
            return QString::fromStdString(value.isNull() ? std::string("-") : value.toText());
        };
        namespace h = store::historytable;
        rows << text(h::Id) + " " + text(h::ScoreId) + " " + text(h::Subject) + " " + text(h::Student) + "/" +
                    text(h::StudentNumber) + " " + text(h::OldScore) + ">" + text(h::NewScore) + " " +
                    text(h::User);
    }
    return rows;
}

} // namespace

class tst_PgScoreTrail : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordedScoreLeavesItsTrailInTheDatabase();
    void subjectIsLockedAndUnlockedInTheDatabase();

private:
    QStringList folderEntries() const
    {
        return QDir(m_folder->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    testsupport::PostgresServer m_server;
    std::string m_url;
    std::unique_ptr<QTemporaryDir> m_folder; // the program folder: nothing may be written there
};

void tst_PgScoreTrail::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.problem()));
}

void tst_PgScoreTrail::init()
{
    const std::string database = m_server.createDatabase();
    QVERIFY2(!database.empty(), qPrintable(m_server.problem()));
    m_url = m_server.databaseUrl(database);
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    store::setAppPathForTesting(m_folder->path().toStdString());
    store::Db().setSource(std::make_unique<database::PgTableSource>(m_url));
}

void tst_PgScoreTrail::cleanup()
{
    store::Db().setSource(nullptr);
    store::setAppPathForTesting(std::string());
    m_folder.reset();
}

void tst_PgScoreTrail::recordedScoreLeavesItsTrailInTheDatabase()
{
    const store::ScoreSaveOutcome first = recordScore("数学", "张伟", 85, "2026001");
    QVERIFY2(!first.historyError, first.historyError ? first.historyError->what() : "");
    QCOMPARE(first.changes.size(), std::size_t(1));
    const store::ScoreSaveOutcome second = recordScore("语文", "李娜", 90, "2026002");
    QVERIFY2(!second.historyError, second.historyError ? second.historyError->what() : "");

    QCOMPARE(trailRows(m_url),
             (QStringList{"1 1 数学 张伟/2026001 ->85 teacher", "2 2 语文 李娜/2026002 ->90 teacher"}));
    // The history window reads the same trail, newest first.
    const std::vector<store::HistoryEntry> read = store::readScoreHistory();
    QCOMPARE(read.size(), std::size_t(2));
    QCOMPARE(read.front().owner.student, std::string("李娜"));
    QCOMPARE(read.front().time, std::string("2026-06-14 17:30:05"));
    QCOMPARE(folderEntries(), QStringList());
}

void tst_PgScoreTrail::subjectIsLockedAndUnlockedInTheDatabase()
{
    const std::string refusal = "已锁定";
    std::unique_ptr<store::Recordset> locks = store::openLockTable();
    const store::SaveResult locked =
        store::Db().source().save(store::locktable::Table, store::lockChanges(*locks, "数学", "admin", When),
                                  store::lockedOnce("数学", refusal));
    QCOMPARE(int(locked.kind), int(store::SaveResult::Kind::Saved));
    QCOMPARE(store::lockedAmong({"语文", "数学"}), std::vector<std::string>{"数学"});

    // A score of the locked subject is refused and leaves no trail; another subject's is not.
    const store::ScoreSaveOutcome refused = recordScore("数学", "张伟", 85, "2026001");
    QCOMPARE(refused.lockedSubjects, std::vector<std::string>{"数学"});
    QVERIFY(trailRows(m_url).isEmpty());
    // A second lock of the subject, by a run that read the locks before the first, is refused.
    const store::SaveResult twice =
        store::Db().source().save(store::locktable::Table, store::lockChanges(*locks, "数学", "head", When),
                                  store::lockedOnce("数学", refusal));
    QCOMPARE(int(twice.kind), int(store::SaveResult::Kind::Refused));

    locks = store::openLockTable();
    const std::vector<store::SubjectLock> held = store::subjectLocks(*locks);
    QCOMPARE(held.size(), std::size_t(1));
    QCOMPARE(held.front().user, std::string("admin"));
    QCOMPARE(int(store::Db()
                     .source()
                     .save(store::locktable::Table, store::unlockChanges(*locks, "数学"), {})
                     .kind),
             int(store::SaveResult::Kind::Saved));
    QVERIFY(store::lockedAmong({"数学"}).empty());
    QVERIFY(recordScore("数学", "张伟", 85, "2026001").lockedSubjects.empty());
    QCOMPARE(trailRows(m_url), QStringList{"1 1 数学 张伟/2026001 ->85 teacher"});
    QCOMPARE(folderEntries(), QStringList());
}

QUILLON_POSTGRES_TEST_MAIN(tst_PgScoreTrail)
#include "tst_pgscoretrail.moc"

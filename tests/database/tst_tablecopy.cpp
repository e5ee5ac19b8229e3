// quillon-tables migrate and unload over a real server of the test's own: a program folder
// copied into an empty database and written back as table files gives the same tables (its
// score trail and subject locks with them when it has them); a database that holds rows is not
// migrated into, and unload replaces no file.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "database/PgTableSource.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "store/ScoreTables.h"
#include "support/PostgresServer.h"
#include "support/StoreTestSupport.h"
#include "support/TableTool.h"

#include <string>
#include <tuple>

namespace {

const QStringList Tables{"tblClass", "tblSubject", "tblStudent", "tblExam", "tblUser"};

bool copyTables(const QString& from, const QString& to)
{
    for (const QString& table : Tables) {
        if (!QFile::copy(from + "/" + table + ".xml", to + "/" + table + ".xml"))
            return false;
    }
    return true;
}

// The demo folder with values that a copy could bend: control characters and quotes in texts,
// an empty text beside a null, a birth time with a fraction, extreme and fractional scores.
bool writeAwkwardFolder(const QString& to)
{
    const QString demo = QStringLiteral(QUILLON_SHIPPED_DATA_DIR "/demo");
    if (!copyTables(demo, to))
        return false;
    store::Table students = store::readTableFile(testsupport::toStd(demo + "/tblStudent.xml"));
    std::vector<store::Value>& first = students.rows.at(0).values;
    first[students.schema.indexOf("家庭地址")] = store::Value::text("一\t二\r\n三 \"引号\" 'x' &amp; <b>");
    first[students.schema.indexOf("联系电话")] = store::Value::text("");
    first[students.schema.indexOf("籍贯")] = store::Value();
    first[students.schema.indexOf("出生年月日")] =
        store::Value::dateTime({2008, 2, 29, 23, 59, 58, 125000000, 3});
    store::writeTableFile(students, testsupport::toStd(to + "/tblStudent.xml"));
    store::Table exam = store::readTableFile(testsupport::toStd(demo + "/tblExam.xml"));
    const int score = exam.schema.indexOf("分数");
    exam.rows.at(0).values[score] = store::Value::real(1.7976931348623157e308);
    exam.rows.at(1).values[score] = store::Value::real(0.1 + 0.2);
    exam.rows.at(2).values[score] = store::Value();
    store::writeTableFile(exam, testsupport::toStd(to + "/tblExam.xml"));
    return true;
}

// The demo folder with a score trail of two changes and one locked subject beside it.
bool writeFolderWithScoreTables(const QString& to)
{
    if (!copyTables(QStringLiteral(QUILLON_SHIPPED_DATA_DIR "/demo"), to))
        return false;
    namespace h = store::historytable;
    store::Recordset trail(store::newHistoryTable());
    const store::DateTime when{2026, 6, 14, 17, 30, 5, 0, 0};
    for (const auto& [id, oldScore, newScore] : {std::tuple{1, "", "58"}, std::tuple{2, "58", "85"}}) {
        trail.addNew();
        trail.setField(h::Id, store::Value::integer(id));
        trail.setField(h::ScoreId, store::Value::integer(4));
        trail.setField(h::Subject, store::Value::text("数学"));
        trail.setField(h::Student, store::Value::text("张伟"));
        if (*oldScore)
            trail.setField(h::OldScore, store::Value::text(oldScore));
        trail.setField(h::NewScore, store::Value::text(newScore));
        trail.setField(h::User, store::Value::text("teacher"));
        trail.setField(h::Time, store::Value::dateTime(when));
        trail.setField(h::StudentNumber, store::Value::text("2026001"));
    }
    trail.updateBatch();
    store::writeTableFile(trail.table(),
                          testsupport::toStd(to + "/" + QString::fromStdString(h::Table) + ".xml"));
    store::Recordset locks(store::newLockTable());
    locks.addNew();
    locks.setField(store::locktable::Subject, store::Value::text("语文"));
    locks.setField(store::locktable::User, store::Value::text("admin"));
    locks.setField(store::locktable::Time, store::Value::dateTime(when));
    locks.updateBatch();
    store::writeTableFile(
        locks.table(),
        testsupport::toStd(to + "/" + QString::fromStdString(store::locktable::Table) + ".xml"));
    return true;
}

const QStringList ScoreTables{"tblExamHistory", "tblExamLock"};

} // namespace

class tst_TableCopy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void migrateThenUnloadGivesTheSameTables_data();
    void migrateThenUnloadGivesTheSameTables();
    void migrateRefusesADatabaseThatHoldsRows();
    void unloadReplacesNoFile();

private:
    testsupport::PostgresServer m_server;
    std::string m_url;
};

void tst_TableCopy::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.problem()));
}

void tst_TableCopy::init()
{
    const std::string database = m_server.createDatabase();
    QVERIFY2(!database.empty(), qPrintable(m_server.problem()));
    m_url = m_server.databaseUrl(database);
}

void tst_TableCopy::migrateThenUnloadGivesTheSameTables_data()
{
    QTest::addColumn<QString>("folder");   // "" for a folder made here
    QTest::addColumn<bool>("scoreTables"); // made here: with a score trail and a lock
    QTest::newRow("shipped tables") << QStringLiteral(QUILLON_SHIPPED_DATA_DIR) << false;
    QTest::newRow("demo school") << QStringLiteral(QUILLON_SHIPPED_DATA_DIR "/demo") << false;
    QTest::newRow("awkward values") << QString() << false;
    QTest::newRow("score trail and locks") << QString() << true;
}

void tst_TableCopy::migrateThenUnloadGivesTheSameTables()
{
    QFETCH(QString, folder);
    QFETCH(bool, scoreTables);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    if (folder.isEmpty()) {
        folder = scratch.filePath("made");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(scoreTables ? writeFolderWithScoreTables(folder) : writeAwkwardFolder(folder));
    }
    const QString url = QString::fromStdString(m_url);
    const testsupport::ToolOutput migrated = testsupport::runTool({"migrate", folder, url});
    QVERIFY2(migrated.exitCode == 0, migrated.err.constData());
    const QString unloadedFolder = scratch.filePath("unloaded");
    QVERIFY(QDir().mkpath(unloadedFolder));
    const testsupport::ToolOutput unloaded = testsupport::runTool({"unload", url, unloadedFolder});
    QVERIFY2(unloaded.exitCode == 0, unloaded.err.constData());

    // The trail and the locks are copied when the folder has them, and written back when they
    // hold rows; a folder without them gets none.
    for (const QString& table : ScoreTables)
        QCOMPARE(QFile::exists(unloadedFolder + "/" + table + ".xml"), scoreTables);
    for (const QString& table : scoreTables ? Tables + ScoreTables : Tables) {
        const store::Table original = store::readTableFile(testsupport::toStd(folder + "/" + table + ".xml"));
        const store::Table back =
            store::readTableFile(testsupport::toStd(unloadedFolder + "/" + table + ".xml"));
        const QString counted =
            QStringLiteral("%1: %2 rows copied, %2 ").arg(table).arg(original.rows.size());
        QVERIFY2(QString::fromUtf8(migrated.out).contains(counted), migrated.out.constData());
        QVERIFY2(QString::fromUtf8(unloaded.out).contains(counted), unloaded.out.constData());
        QCOMPARE(back.schema.columns.size(), original.schema.columns.size());
        for (std::size_t k = 0; k < back.schema.columns.size(); ++k)
            QCOMPARE(back.schema.columns[k].name, original.schema.columns[k].name);
        QCOMPARE(back.rows.size(), original.rows.size());
        for (std::size_t row = 0; row < back.rows.size(); ++row)
            QVERIFY2(back.rows[row].values == original.rows[row].values,
                     qPrintable(table + QStringLiteral(" row %1").arg(row + 1)));
    }
    // The accounts' table stays its owner's alone.
    QCOMPARE(QFile(unloadedFolder + "/tblUser.xml").permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

void tst_TableCopy::migrateRefusesADatabaseThatHoldsRows()
{
    const QString url = QString::fromStdString(m_url);
    QCOMPARE(testsupport::runTool({"migrate", QStringLiteral(QUILLON_SHIPPED_DATA_DIR), url}).exitCode, 0);
    // The shipped folder put only the admin account in; a second migrate must still refuse.
    const testsupport::ToolOutput again =
        testsupport::runTool({"migrate", QStringLiteral(QUILLON_SHIPPED_DATA_DIR "/demo"), url});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains("tblUser: the database already holds rows"), again.err.constData());
    database::PgTableSource source(m_url);
    QCOMPARE(source.rowCount("tblUser"), std::size_t(1));
    QCOMPARE(source.rowCount("tblClass"), std::size_t(0)); // nothing of the demo's classes either
}

void tst_TableCopy::unloadReplacesNoFile()
{
    const QString url = QString::fromStdString(m_url);
    QCOMPARE(
        testsupport::runTool({"migrate", QStringLiteral(QUILLON_SHIPPED_DATA_DIR "/demo"), url}).exitCode, 0);
    QTemporaryDir target;
    QVERIFY(target.isValid());
    QVERIFY(testsupport::writeAll(target.filePath("tblExam.xml"), "kept"));
    const testsupport::ToolOutput unloaded = testsupport::runTool({"unload", url, target.path()});
    QCOMPARE(unloaded.exitCode, 1);
    QVERIFY2(unloaded.err.contains("tblExam.xml: the file is already there"), unloaded.err.constData());
    QCOMPARE(testsupport::readAll(target.filePath("tblExam.xml")), QByteArray("kept"));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tblExam.xml"});
}

QUILLON_POSTGRES_TEST_MAIN(tst_TableCopy)
#include "tst_tablecopy.moc"

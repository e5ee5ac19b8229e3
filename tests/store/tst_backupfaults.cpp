// The save, backup and restore paths under faults at each of their file system calls, through
// the store's call seam: the process killed just before each call in turn, and each call failing
// in turn. After every fault the table is the old one or the whole new one (a missing table stays
// missing or is whole), every backup is a whole version, a refused step has changed nothing and
// said why, and the next run of the same step completes, keeps the old table once and leaves no
// temporary file. Then a series of saves, each killed at another call before it lands, keeps
// every version once; and a table that cannot even be looked at refuses the save. Real files in
// a fresh program folder for every fault.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include "support/BackupTestSupport.h"
#include "support/SaveTestSupport.h"
#include "support/StoreTestSupport.h"

#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/Recordset.h"
#include "store/StoreError.h"
#include "store/TableBackups.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <cstring>
#include <memory>

using backuptest::ChildEnd;
using savetest::entriesIn;
using savetest::permissionsOf;
using testsupport::readAll;
using testsupport::toStd;

namespace {

enum class Step { Save, RestoreOverTable, RestoreOntoMissingTable };
enum class Fault { Kill, Failure };

// Far more calls than any step makes: a loop that gets here has lost count.
constexpr int MaxCalls = 400;

QByteArray bytesOf(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The table with the first field of text of its first row set to `text`: one more version.
store::Table versionOf(store::Table table, const std::string& text)
{
    table.rows.front().values[1] = store::Value::text(text);
    return table;
}

// A program folder holding `table` (a name, "tblClass") as `current`, with `mode`, and one
// earlier version of it in backup/ with `earlierMode`.
class ProgramFolder {
public:
    ProgramFolder(const QString& table, const QByteArray& current, int mode, const QByteArray& earlier,
                  int earlierMode)
        : m_table(table)
    {
        m_valid = m_dir.isValid() && testsupport::writeAll(tablePath(), current) &&
                  ::chmod(QFile::encodeName(tablePath()).constData(), mode_t(mode)) == 0 &&
                  QDir(m_dir.path()).mkdir(QStringLiteral("backup")) &&
                  ::chmod(QFile::encodeName(backupFolder()).constData(), 0700) == 0 &&
                  testsupport::writeAll(earlierPath(), earlier) &&
                  ::chmod(QFile::encodeName(earlierPath()).constData(), mode_t(earlierMode)) == 0;
        store::setAppPathForTesting(toStd(m_dir.path()));
    }
    ~ProgramFolder() { store::setAppPathForTesting(std::string()); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    bool valid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString tablePath() const { return m_dir.filePath(m_table + QStringLiteral(".xml")); }
    QString backupFolder() const { return m_dir.filePath(QStringLiteral("backup")); }
    QString earlierPath() const
    {
        return backupFolder() + QLatin1Char('/') + backuptest::numberedName(m_table, 1, 1780000000);
    }
    // The backups, by name, and the hidden files beside them and beside the table.
    QStringList backups() const { return QDir(backupFolder()).entryList(QDir::Files, QDir::Name); }
    QStringList hiddenFiles() const
    {
        return entriesIn(path()).filter(QRegularExpression(QStringLiteral("^\\."))) +
               entriesIn(backupFolder()).filter(QRegularExpression(QStringLiteral("^\\.")));
    }

private:
    QTemporaryDir m_dir;
    QString m_table;
    bool m_valid = false;
};

} // namespace

class tst_BackupFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void everyCallKilledOrFailing_data();
    void everyCallKilledOrFailing();
    void killedSavesKeepEachVersionOnce_data();
    void killedSavesKeepEachVersionOnce();
    void tableThatCannotBeLookedAtRefusesTheSave_data();
    void tableThatCannotBeLookedAtRefusesTheSave();
};

void tst_BackupFaults::cleanup()
{
    store::sys::setCallHookForTesting({});
    store::setAppPathForTesting(std::string());
    store::CloseStore();
}

void tst_BackupFaults::everyCallKilledOrFailing_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("mode");

    const QString classes = QStringLiteral("tblClass");
    const QString users = QStringLiteral("tblUser"); // open to others: its backups are copies
    for (const Fault fault : {Fault::Kill, Fault::Failure}) {
        const char* how = fault == Fault::Kill ? "killed" : "failing";
        QTest::addRow("save, %s", how) << Step::Save << fault << classes << 0640;
        QTest::addRow("save of the user table, %s", how) << Step::Save << fault << users << 0644;
        QTest::addRow("restore over the table, %s", how)
            << Step::RestoreOverTable << fault << classes << 0640;
        QTest::addRow("restore onto a missing table, %s", how)
            << Step::RestoreOntoMissingTable << fault << classes << 0640;
    }
}

void tst_BackupFaults::everyCallKilledOrFailing()
{
    QFETCH(Step, step);
    QFETCH(Fault, fault);
    QFETCH(QString, table);
    QFETCH(int, mode);
    const QString source =
        table == QStringLiteral("tblUser")
            ? testsupport::shippedTablePath(table)
            : testsupport::testDataPath(QStringLiteral("tables/") + table + QStringLiteral(".xml"));
    const store::Table original = store::readTableFile(toStd(source));
    // The table as it is, and the version that the step puts in its place: the earlier one that
    // the restores bring back, and that the save writes.
    const QByteArray current = bytesOf(store::writeTable(original, "current"));
    const store::Table earlierTable = versionOf(original, "早先的版本");
    const QByteArray earlier = bytesOf(store::writeTable(earlierTable, "earlier"));
    const bool missing = step == Step::RestoreOntoMissingTable;
    const int keptMode = table == QStringLiteral("tblUser") ? 0600 : mode;

    const auto run = [&](const ProgramFolder& folder) {
        if (step == Step::Save)
            return store::SaveXml(store::Recordset(earlierTable), toStd(table));
        return store::restoreBackup(toStd(folder.path()), toStd(folder.earlierPath()));
    };

    int faults = 0;
    for (int call = 1;; ++call) {
        QVERIFY2(call < MaxCalls, "the step never ran to its end");
        const QString at = QStringLiteral("fault at call %1").arg(call);
        ProgramFolder folder(table, current, mode, earlier, keptMode);
        QVERIFY(folder.valid());
        if (missing)
            QVERIFY(QFile::remove(folder.tablePath()));
        const QStringList backupsBefore = folder.backups();

        bool refused = false;
        // A temporary file whose removal was the call that failed stays until another process's
        // save of the same file removes it.
        bool removalFailed = false;
        store::BackupOutcome outcome;
        if (fault == Fault::Kill) {
            const ChildEnd end = backuptest::runKilledAtCall(call, [&] { run(folder); });
            if (end == ChildEnd::Finished)
                break;
            QVERIFY2(end == ChildEnd::Killed, qPrintable(at));
        } else {
            backuptest::FailingCall failing(call);
            try {
                outcome = run(folder);
            } catch (const store::StoreError& error) {
                refused = true;
                QVERIFY2(!error.file().empty(), qPrintable(at));
                QVERIFY2(error.problem().find(std::strerror(EIO)) != std::string::npos,
                         qPrintable(at + QStringLiteral(": ") + QString::fromStdString(error.problem())));
            }
            if (failing.calls() < call)
                break;
            removalFailed = failing.failed() == store::sys::Call::Unlink;
        }
        ++faults;

        // The table: as it was, or the whole new version with the table's permissions.
        const bool present = QFile::exists(folder.tablePath());
        const QByteArray now = readAll(folder.tablePath());
        const bool replaced = present && now == earlier;
        QVERIFY2(replaced || (missing ? !present : now == current), qPrintable(at));
        if (present)
            QCOMPARE(permissionsOf(folder.tablePath()), mode);
        // Every backup is a whole version, kept privately where the table is private.
        for (const QString& name : folder.backups()) {
            const QByteArray kept = readAll(folder.backupFolder() + QLatin1Char('/') + name);
            QVERIFY2(kept == current || kept == earlier, qPrintable(at + QStringLiteral(": ") + name));
            QCOMPARE(permissionsOf(folder.backupFolder() + QLatin1Char('/') + name) & 077, keptMode & 077);
        }
        if (fault == Fault::Failure) {
            if (refused) {
                QVERIFY2(!replaced, qPrintable(at));
                QCOMPARE(folder.backups(), backupsBefore);
            } else {
                QVERIFY2(replaced, qPrintable(at));
                // A step that went on kept the old table or said why it could not.
                const bool kept = readAll(QString::fromStdString(outcome.backup)) == current;
                QVERIFY2(missing || kept || !outcome.problem.empty(), qPrintable(at));
            }
            if (!removalFailed)
                QCOMPARE(folder.hiddenFiles(), QStringList());
        }

        // The step again, without a fault: it completes, the old table is kept once, nothing is left.
        const bool wasOld = !replaced;
        run(folder);
        QCOMPARE(readAll(folder.tablePath()), earlier);
        if (!removalFailed)
            QCOMPARE(folder.hiddenFiles(), QStringList());
        int keptCurrent = 0;
        for (const QString& name : folder.backups())
            keptCurrent += readAll(folder.backupFolder() + QLatin1Char('/') + name) == current;
        if (!missing && (wasOld || fault == Fault::Kill))
            QVERIFY2(keptCurrent == 1,
                     qPrintable(at + QStringLiteral(": the old table kept %1 times").arg(keptCurrent)));
        for (const QString& name : folder.backups())
            QVERIFY2(!store::readTableFile(toStd(folder.backupFolder() + QLatin1Char('/') + name))
                          .schema.columns.empty(),
                     qPrintable(name));
    }
    qInfo("%d calls of the step faulted in turn", faults);
    // The faults must have reached the steps' writes, or the test has shown nothing.
    QVERIFY2(faults >= 15, qPrintable(QStringLiteral("only %1 calls").arg(faults)));
}

void tst_BackupFaults::killedSavesKeepEachVersionOnce_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("mode");
    QTest::newRow("kept by links") << QStringLiteral("tblClass") << 0640;
    QTest::newRow("kept by copies (the user table open to others)") << QStringLiteral("tblUser") << 0644;
}

void tst_BackupFaults::killedSavesKeepEachVersionOnce()
{
    QFETCH(QString, table);
    QFETCH(int, mode);
    const QString source =
        table == QStringLiteral("tblUser")
            ? testsupport::shippedTablePath(table)
            : testsupport::testDataPath(QStringLiteral("tables/") + table + QStringLiteral(".xml"));
    const store::Table original = store::readTableFile(toStd(source));
    const auto version = [&](int n) { return versionOf(original, "第" + std::to_string(n) + "版"); };
    ProgramFolder folder(table, bytesOf(store::writeTable(version(0), "v0")), mode, QByteArray(), 0600);
    QVERIFY(folder.valid());
    QVERIFY(QFile::remove(folder.earlierPath()));
    const auto save = [&](int n) { store::SaveXml(store::Recordset(version(n)), toStd(table)); };
    const auto holds = [&](const QString& path, int n) {
        return readAll(path) == bytesOf(store::writeTable(version(n), "v"));
    };

    int callsOfASave = 0;
    {
        backuptest::FailingCall counting(0);
        save(1);
        callsOfASave = counting.calls();
    }
    // Each save is killed at another of its calls; the user saves again when it did not land.
    const int versions = std::max(store::KeptNewest + 10, callsOfASave + 2);
    for (int n = 2; n <= versions; ++n) {
        const int killAt = 1 + (n - 2) % callsOfASave;
        QVERIFY(backuptest::runKilledAtCall(killAt, [&] { save(n); }) == ChildEnd::Killed);
        if (!holds(folder.tablePath(), n))
            save(n);
        QVERIFY(holds(folder.tablePath(), n));
    }

    // The newest backups are the newest versions, each once.
    const std::vector<store::Backup> listed = store::listBackups(toStd(folder.backupFolder()));
    QVERIFY(listed.size() >= std::size_t(store::KeptNewest));
    for (int i = 0; i < store::KeptNewest; ++i)
        QVERIFY2(holds(QString::fromStdString(listed[std::size_t(i)].path), versions - 1 - i),
                 qPrintable(QString::fromStdString(listed[std::size_t(i)].fileName)));
}

void tst_BackupFaults::tableThatCannotBeLookedAtRefusesTheSave_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("permission denied") << EACCES;
    QTest::newRow("input/output error") << EIO;
}

void tst_BackupFaults::tableThatCannotBeLookedAtRefusesTheSave()
{
    // Another user's group-readable table, which a save taken for a new table would make the
    // saver's own, open to all, and keep no backup of.
    QFETCH(int, error);
    const QString source = testsupport::testDataPath(QStringLiteral("tables/tblClass.xml"));
    const store::Table classes = store::readTableFile(toStd(source));
    const QByteArray current = readAll(source);
    ProgramFolder folder(QStringLiteral("tblClass"), current, 0640, current, 0640);
    QVERIFY(folder.valid());
    const QStringList backupsBefore = folder.backups();
    std::string refusal;
    {
        backuptest::FailingPath failing(toStd(folder.tablePath()), store::sys::Call::Stat, error);
        try {
            store::SaveXml(store::Recordset(versionOf(classes, "一班甲")), "tblClass");
        } catch (const store::StoreError& refused) {
            QCOMPARE(refused.kind(), store::ErrorKind::WriteRefused);
            QCOMPARE(QString::fromStdString(refused.file()), folder.tablePath());
            refusal = refused.problem();
        }
    }
    QVERIFY2(refusal.find(std::strerror(error)) != std::string::npos, refusal.c_str());
    QCOMPARE(readAll(folder.tablePath()), current);
    QCOMPARE(permissionsOf(folder.tablePath()), 0640);
    QCOMPARE(folder.backups(), backupsBefore);
    QCOMPARE(folder.hiddenFiles(), QStringList());
}

QTEST_GUILESS_MAIN(tst_BackupFaults)
#include "tst_backupfaults.moc"

// The versions that saves of a table keep in the program folder's backup folder: the version a
// save replaces, with its time, owner and permissions, also for a table that is a symbolic link
// and across file systems; the private table's backups; versions saved within one second; the
// thinning (the newest 20, then the newest of each of the last 30 days) under a fake clock, of
// backups named before the numbers and of versions whose clock was wrong or moved; a failed save
// and a backup that cannot be kept; restoring a good and a broken backup, read back through the
// store object. Real files in a fresh program folder, local times in a zone with summer time.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>

using backuptest::numberedName;
using savetest::entriesIn;
using savetest::permissionsOf;
using savetest::statusOf;
using store::Value;
using testsupport::readAll;
using testsupport::toStd;

namespace {

// Central European time, written out so that no zone files are needed: the names' offsets and
// the end of summer time are the same wherever the test runs. Set before any time below.
[[maybe_unused]] const bool ZoneSet = [] {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    return true;
}();

const QString ClassTable = QStringLiteral("tblClass.xml");
const QString UserTable = QStringLiteral("tblUser.xml");
const QString ClassName = QStringLiteral("班级名称");

// A local time `daysBack` days before 15 June 2026, `minutes` after midnight.
std::time_t localTime(int daysBack, int minutes)
{
    // Starting from a zeroed struct leaves hour and second at 0, and mktime carries overflowing
    // fields over. So minutes = 1050 becomes 17:30, and daysBack = 20 gives day -5 of June, which
    // is 26 May.
    std::tm day{};
    day.tm_year = 2026 - 1900;
    // Months count from 0 here, so 5 is June.
    day.tm_mon = 5;
    day.tm_mday = 15 - daysBack;
    day.tm_min = minutes;
    // A negative value makes mktime work out for itself whether summer time applies on that day. A
    // fixed 0 or 1 could shift the result by an hour in some time zones.
    day.tm_isdst = -1;
    return std::mktime(&day);
}

// 23:45 on 15 June 2026. init() hands it to the store as the present, so the age of a version in
// these tests does not depend on the day they run.
const std::time_t Now = localTime(0, 23 * 60 + 45);

// The time part of a backup's name, in local time like localTime(), so that the two agree in
// whatever time zone the test runs. 14 June 2026 at 17:30:05 gives 20260614-173005.
QString stampOf(std::time_t time)
{
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// Sets the time that the next save will put in the backup's name. The file has to be open for
// setFileTime to work, and ReadWrite opens it without emptying it. Returns false if either step
// fails.
bool setModified(const QString& path, std::time_t time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::fromSecsSinceEpoch(time), QFileDevice::FileModificationTime);
}

// The class table with the class of id 1 renamed, saved as the program saves it.
store::BackupOutcome renameFirstClass(const QString& name)
{
    // A freshly opened recordset stands on its first row, and in the class table that row has id
    // 1, so setField needs no search. The table file must exist, since OpenXMl gives a null
    // pointer without one.
    std::unique_ptr<store::Recordset> classes = store::Db().OpenXMl("tblClass");
    classes->setField(toStd(ClassName), Value::text(toStd(name)));
    classes->updateBatch();
    return store::SaveXml(*classes, "tblClass");
}

// Reads the first row's class name straight from the file at `path`, past the store object and its
// program folder. That lets the same check serve the table, a backup and the file behind a link.
QString firstClassIn(const QString& path)
{
    store::Recordset classes(store::readTableFile(toStd(path)));
    return QString::fromStdString(classes.field(toStd(ClassName)).toText());
}

// A file system of its own on `folder` while this lives (needs root).
class OtherFileSystem {
public:
    // Does not throw when the mount is refused; the caller must ask mounted() and skip the test.
    // The encoded path is kept as a member because the destructor needs it again.
    explicit OtherFileSystem(const QString& folder) : m_folder(QFile::encodeName(folder))
    {
        // The user check comes first, so without root no mount is tried at all.
        m_mounted = ::geteuid() == 0 &&
                    ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") == 0;
    }
    // Unmounts only what this object mounted. MNT_DETACH takes the folder out of the tree at once,
    // even if something in it is still in use, so the temporary folder around it can be removed
    // afterwards.
    ~OtherFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    OtherFileSystem(const OtherFileSystem&) = delete;
    OtherFileSystem& operator=(const OtherFileSystem&) = delete;
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Flattened (days back, count) pairs, for the thinning cases.
using DaySpec = QList<int>;

// Times of successive saves.
using Times = QList<qint64>;

Times everyMinutes(qint64 from, int count, int minutes)
{
    Times times;
    for (int i = 0; i < count; ++i)
        times << from + qint64(i) * minutes * 60;
    return times;
}

} // namespace

class tst_TableBackups : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveKeepsTheVersionItReplaces_data();
    void saveKeepsTheVersionItReplaces();
    void privateTableBackupsAreOwnerOnly_data();
    void privateTableBackupsAreOwnerOnly();
    void newPrivateTableIsOwnerOnly();
    void versionsSavedInOneSecondAreAllKept();
    void retentionFollowsTheOrderOfSaves_data();
    void retentionFollowsTheOrderOfSaves();
    void linkedTableIsKeptAsTheFileItLeadsTo_data();
    void linkedTableIsKeptAsTheFileItLeadsTo();
    void thinning_data();
    void thinning();
    void failedSaveLeavesTableAndBackupsAlone_data();
    void failedSaveLeavesTableAndBackupsAlone();
    void backupThatCannotBeKeptDoesNotStopTheSave();
    void restore_data();
    void restore();
    void restoreOfAMissingTableKeepsTheBackupsPermissions();
    void backupNames_data();
    void backupNames();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString backupPath(const QString& name) const
    {
        return m_dir->filePath(QStringLiteral("backup/") + name);
    }
    // Tests compare this list as a whole, so its order counts; thinning() sorts its expected names
    // to match.
    QStringList backups() const { return entriesIn(m_dir->filePath(QStringLiteral("backup"))); }
    // A backup file named for `table` at `time` (sequence 1), holding `bytes`.
    QString makeBackup(const QString& table, std::time_t time, const QByteArray& bytes = "a version");

    // Held by pointer so that init() can make a new folder for each row. It is null outside init()
    // to cleanup(), and also while the _data functions run, so path() and the other helpers must
    // not be used there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TableBackups::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The tables are copied because the tests overwrite, delete and replace them; the test data
    // itself must stay as it is for the next row.
    const QDir source(testsupport::testDataPath(QStringLiteral("tables")));
    for (const QString& name : source.entryList({QStringLiteral("*.xml")}, QDir::Files))
        QVERIFY(QFile::copy(source.filePath(name), m_dir->filePath(name)));
    store::setAppPathForTesting(toStd(m_dir->path()));
    // With a fixed clock the thinning rule of 30 days gives the same answer on each run.
    store::setBackupClock([] { return Now; });
}

void tst_TableBackups::cleanup()
{
    // An empty function takes the fake clock away again, and the empty path below does the same
    // for the program folder. The folder is deleted last, after the store object has been
    // released.
    store::setBackupClock({});
    store::setAppPathForTesting(std::string());
    store::CloseStore();
    m_dir.reset();
}

// The time goes into the name only; the file's own modification time stays that of its creation. A
// test that passes therefore shows that the store goes by the name. For example, tblClass at
// localTime(5, 60) becomes tblClass-20260610-010000.xml.
QString tst_TableBackups::makeBackup(const QString& table, std::time_t time, const QByteArray& bytes)
{
    // mkpath also succeeds when the folder is already there, so this can be called many times in
    // one test.
    QDir(m_dir->path()).mkpath(QStringLiteral("backup"));
    const QString name = table + QLatin1Char('-') + stampOf(time) + QStringLiteral(".xml");
    // QVERIFY returns without a value and so does not compile in a function that returns a string.
    // qFail records the failure and the function goes on.
    if (!testsupport::writeAll(backupPath(name), bytes))
        QTest::qFail("cannot write a backup file", __FILE__, __LINE__);
    return name;
}

void tst_TableBackups::saveKeepsTheVersionItReplaces_data()
{
    QTest::addColumn<int>("tableMode");
    QTest::addColumn<int>("folderMode"); // the program folder's; the backup folder is always 0700
    QTest::newRow("private table in a private folder") << 0600 << 0700;
    QTest::newRow("group-readable table and folder") << 0640 << 0750;
    QTest::newRow("table open to all") << 0644 << 0755;
}

void tst_TableBackups::saveKeepsTheVersionItReplaces()
{
    QFETCH(int, tableMode);
    QFETCH(int, folderMode);
    const QString table = path(ClassTable);
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), mode_t(folderMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(table).constData(), mode_t(tableMode)) == 0);
    const std::time_t savedAt = localTime(1, 17 * 60 + 30) + 5; // yesterday 17:30:05
    QVERIFY(setModified(table, savedAt));
    const QByteArray before = readAll(table);
    const ino_t replaced = statusOf(table).st_ino;

    const store::BackupOutcome outcome = renameFirstClass(QStringLiteral("一班甲"));

    const QString expected = numberedName(QStringLiteral("tblClass"), 1, savedAt);
    QCOMPARE(expected, QStringLiteral("tblClass-000001-20260614T173005+0200.xml"));
    QCOMPARE(QString::fromStdString(outcome.backup), backupPath(expected));
    QCOMPARE(QString::fromStdString(outcome.problem), QString());
    QCOMPARE(backups(), QStringList{expected});
    QCOMPARE(readAll(backupPath(expected)), before);
    QCOMPARE(statusOf(backupPath(expected)).st_ino, replaced); // a link: the save wrote nothing more
    QCOMPARE(permissionsOf(backupPath(expected)), tableMode);
    QCOMPARE(permissionsOf(m_dir->filePath(QStringLiteral("backup"))), 0700);
    QCOMPARE(permissionsOf(m_dir->path()), folderMode);
    QCOMPARE(firstClassIn(table), QStringLiteral("一班甲"));
    QCOMPARE(permissionsOf(table), tableMode);
}

void tst_TableBackups::privateTableBackupsAreOwnerOnly_data()
{
    QTest::addColumn<int>("tableMode");
    QTest::newRow("user table open to all") << 0644;
    QTest::newRow("group-readable user table") << 0640;
    QTest::newRow("private user table") << 0600;
}

void tst_TableBackups::privateTableBackupsAreOwnerOnly()
{
    // The password hashes: an earlier version of the program kept a backup open to all, in a
    // backup folder open to all, while the table was.
    QFETCH(int, tableMode);
    const QString users = path(UserTable);
    QVERIFY(QFile::copy(testsupport::shippedTablePath(QStringLiteral("tblUser")), users));
    const QString earlier = makeBackup(QStringLiteral("tblUser"), localTime(3, 60), readAll(users));
    const QString folder = m_dir->filePath(QStringLiteral("backup"));
    QVERIFY(::chmod(QFile::encodeName(backupPath(earlier)).constData(), 0644) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(users).constData(), mode_t(tableMode)) == 0);
    const std::time_t savedAt = localTime(1, 8 * 60);
    QVERIFY(setModified(users, savedAt));
    const QByteArray before = readAll(users);
    const ino_t replaced = statusOf(users).st_ino;

    const store::BackupOutcome outcome = store::SaveXml(*store::Db().OpenXMl("tblUser"), "tblUser");

    const QString kept = backupPath(numberedName(QStringLiteral("tblUser"), 1, savedAt));
    QCOMPARE(QString::fromStdString(outcome.backup), kept);
    QCOMPARE(readAll(kept), before);
    QCOMPARE(permissionsOf(kept), 0600);
    QCOMPARE(permissionsOf(backupPath(earlier)), 0600);
    QCOMPARE(permissionsOf(folder), 0700);
    QCOMPARE(permissionsOf(users), tableMode); // the table is the administrator's to open or close
    // A link shares the table's permissions, so it is made only where they are private already.
    QCOMPARE(statusOf(kept).st_ino == replaced, tableMode == 0600);
}

void tst_TableBackups::newPrivateTableIsOwnerOnly()
{
    const QString users = path(UserTable);
    const store::Table accounts =
        store::readTableFile(toStd(testsupport::shippedTablePath(QStringLiteral("tblUser"))));
    const mode_t mask = ::umask(022);
    const store::BackupOutcome outcome = store::writeTableFileKeepingBackup(accounts, toStd(users));
    ::umask(mask);

    QVERIFY(outcome.backup.empty());
    QCOMPARE(permissionsOf(users), 0600);
    QCOMPARE(store::readTableFile(toStd(users)).rows.size(), accounts.rows.size());
}

void tst_TableBackups::versionsSavedInOneSecondAreAllKept()
{
    // Each version saved in the same second as the one before: the names count on, no version
    // is lost and no save fails.
    const QString table = path(ClassTable);
    const std::time_t second = localTime(0, 9 * 60);
    const QStringList names = {QStringLiteral("一班"), QStringLiteral("甲"), QStringLiteral("乙"),
                               QStringLiteral("丙")};
    for (int i = 1; i < names.size(); ++i) {
        QVERIFY(setModified(table, second));
        const store::BackupOutcome outcome = renameFirstClass(names[i]);
        QCOMPARE(QString::fromStdString(outcome.problem), QString());
    }

    const QString stem = QStringLiteral("tblClass");
    const QStringList expected = {numberedName(stem, 1, second), numberedName(stem, 2, second),
                                  numberedName(stem, 3, second)};
    QCOMPARE(backups(), expected);
    QCOMPARE(firstClassIn(backupPath(expected[0])), names[0]);
    QCOMPARE(firstClassIn(backupPath(expected[1])), names[1]);
    QCOMPARE(firstClassIn(backupPath(expected[2])), names[2]);
    QCOMPARE(firstClassIn(table), names[3]);

    // Listed newest first.
    QStringList listed;
    for (const store::Backup& backup : store::listBackups(toStd(m_dir->filePath(QStringLiteral("backup")))))
        listed << QString::fromStdString(backup.fileName);
    QCOMPARE(listed, (QStringList{expected[2], expected[1], expected[0]}));
}

void tst_TableBackups::retentionFollowsTheOrderOfSaves_data()
{
    // When each version was saved by the clock of its save (the table's modification time), in
    // the order of the saves. Whatever the clock did, the newest backups are the last versions.
    QTest::addColumn<Times>("savedAt");
    QTest::addColumn<int>("kept");
    const qint64 now = Now;
    const qint64 tenYears = qint64(3652) * 24 * 3600;
    QTest::newRow("the clock was once ten years ahead")
        << everyMinutes(now + tenYears, 20, 1) + everyMinutes(now - 3600, 6, 1) << 20;
    QTest::newRow("the clock went two days back")
        << everyMinutes(now - 3600, 20, 1) + everyMinutes(now - 2 * 24 * 3600, 6, 1) << 20;
    QTest::newRow("more than 20 versions in one second") << everyMinutes(now - 60, 25, 0) << 20;
    // 02:30 and 02:45 summer time, then 02:15 and 02:40 winter time, later by UTC.
    const qint64 summerEnds = QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("across the end of summer time")
        << Times{summerEnds - 1800, summerEnds - 900, summerEnds + 900, summerEnds + 2400} << 4;
}

void tst_TableBackups::retentionFollowsTheOrderOfSaves()
{
    QFETCH(Times, savedAt);
    QFETCH(int, kept);
    // Version 0 is the table as it is; each save replaces version n, saved at savedAt[n], by n + 1.
    const auto version = [](int n) {
        return n == 0 ? QStringLiteral("一班") : QStringLiteral("第%1版").arg(n);
    };
    const QString table = path(ClassTable);
    for (int n = 0; n < savedAt.size(); ++n) {
        QVERIFY(setModified(table, savedAt[n]));
        const store::BackupOutcome outcome = renameFirstClass(version(n + 1));
        QCOMPARE(QString::fromStdString(outcome.problem), QString());
    }

    const std::vector<store::Backup> listed =
        store::listBackups(toStd(m_dir->filePath(QStringLiteral("backup"))));
    QCOMPARE(int(listed.size()), kept);
    for (int i = 0; i < kept; ++i) {
        const int n = int(savedAt.size()) - 1 - i;
        QCOMPARE(QString::fromStdString(listed[std::size_t(i)].fileName),
                 numberedName(QStringLiteral("tblClass"), n + 1, savedAt[n]));
        QCOMPARE(firstClassIn(QString::fromStdString(listed[std::size_t(i)].path)), version(n));
    }
}

void tst_TableBackups::linkedTableIsKeptAsTheFileItLeadsTo_data()
{
    QTest::addColumn<bool>("otherFileSystem");
    QTest::newRow("file in another folder") << false;
    QTest::newRow("file on another file system (copied)") << true;
}

void tst_TableBackups::linkedTableIsKeptAsTheFileItLeadsTo()
{
    QFETCH(bool, otherFileSystem);
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    std::optional<OtherFileSystem> disk;
    if (otherFileSystem && !disk.emplace(elsewhere).mounted())
        QSKIP("cannot mount a file system of its own here (needs root)");
    const QString real = elsewhere + QStringLiteral("/classes.xml");
    QVERIFY(QFile::copy(path(ClassTable), real));
    QVERIFY(QFile::remove(path(ClassTable)));
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
    const std::time_t savedAt = localTime(2, 8 * 60);
    QVERIFY(setModified(real, savedAt));
    QVERIFY(QFile::link(QStringLiteral("elsewhere/classes.xml"), path(ClassTable)));
    const QByteArray before = readAll(real);

    renameFirstClass(QStringLiteral("一班甲"));

    const QString kept = backupPath(numberedName(QStringLiteral("tblClass"), 1, savedAt));
    QCOMPARE(backups().size(), 1);
    QCOMPARE(readAll(kept), before);
    QCOMPARE(permissionsOf(kept), 0640);
    QCOMPARE(QFileInfo(kept).lastModified().toSecsSinceEpoch(), qint64(savedAt));
    QVERIFY(QFileInfo(path(ClassTable)).isSymLink());
    QCOMPARE(firstClassIn(real), QStringLiteral("一班甲"));
    QCOMPARE(entriesIn(elsewhere), QStringList{QStringLiteral("classes.xml")});
}

void tst_TableBackups::thinning_data()
{
    // Backups named before the numbers; the save keeps one more version, saved today at 23:30,
    // the newest of all by its number; the clock says 23:45. Days count back from today (0);
    // within a day the versions are ten minutes apart.
    QTest::addColumn<DaySpec>("existing");
    QTest::addColumn<DaySpec>("kept"); // the newest `count` of each day, the new one included

    // 25 versions and the new one make 26. The new one and the 19 latest of the others stay, and
    // six go.
    QTest::newRow("the newest 20 of one day") << DaySpec{0, 25} << DaySpec{0, 20};
    // 19 versions and the new one fill the newest 20 exactly, so what is kept of earlier days is
    // due to the daily rule alone.
    DaySpec manyDays{0, 19};
    DaySpec dailyKept{0, 20};
    for (int day = 1; day <= 40; ++day) {
        manyDays << day << 3;
        // Today is the first of the 30 days, so day 29 is the last one kept. That leaves 20 + 29 =
        // 49 of the 140 versions.
        if (day < 30)
            dailyKept << day << 1;
    }
    QTest::newRow("beyond the newest 20, the newest of each of the last 30 days") << manyDays << dailyKept;
    // The new version and days 1 to 3 make 16, so four of day 4 complete the 20. Day 5 is past the
    // newest 20 but keeps its newest version under the daily rule.
    QTest::newRow("the newest 20 reach back over days")
        << DaySpec{1, 5, 2, 5, 3, 5, 4, 5, 5, 5} << DaySpec{0, 1, 1, 5, 2, 5, 3, 5, 4, 4, 5, 1};
    QTest::newRow("a few versions are all kept, however old")
        << DaySpec{100, 2, 400, 1} << DaySpec{0, 1, 100, 2, 400, 1};
    // 29 days back is 17 May and 30 days back is 16 May. Today's 21 versions use up the newest 20,
    // so neither day can profit from that rule.
    QTest::newRow("29 days back is the last day kept")
        << DaySpec{0, 20, 29, 2, 30, 2} << DaySpec{0, 20, 29, 1};
}

void tst_TableBackups::thinning()
{
    QFETCH(DaySpec, existing);
    QFETCH(DaySpec, kept);
    const std::time_t newest = localTime(0, 23 * 60 + 30);
    QMap<int, QStringList> byDay; // newest first
    byDay[0] << numberedName(QStringLiteral("tblClass"), 1, newest);
    for (int i = 0; i + 1 < existing.size(); i += 2) {
        for (int n = existing[i + 1]; n >= 1; --n)
            byDay[existing[i]] << makeBackup(QStringLiteral("tblClass"), localTime(existing[i], n * 10));
    }
    // Neither another table's versions nor files that are not backups are thinned.
    const QStringList untouched = {makeBackup(QStringLiteral("tblSubject"), localTime(400, 60)),
                                   QStringLiteral("notes.txt"), QStringLiteral("tblClass-2026.xml")};
    QVERIFY(testsupport::writeAll(backupPath(untouched[1]), "kept by hand"));
    QVERIFY(testsupport::writeAll(backupPath(untouched[2]), "kept by hand"));
    QVERIFY(setModified(path(ClassTable), newest));

    renameFirstClass(QStringLiteral("一班甲"));

    QStringList expected = untouched;
    for (int i = 0; i + 1 < kept.size(); i += 2)
        expected << byDay.value(kept[i]).mid(0, kept[i + 1]);
    expected.sort();
    QCOMPARE(backups(), expected);
}

void tst_TableBackups::failedSaveLeavesTableAndBackupsAlone_data()
{
    QTest::addColumn<bool>("withBackups");
    QTest::newRow("versions that a save would thin") << true;
    QTest::newRow("no backup folder yet") << false;
}

void tst_TableBackups::failedSaveLeavesTableAndBackupsAlone()
{
    QFETCH(bool, withBackups);
    if (withBackups) {
        // 25 versions, all too old for the daily rule. A save that went through would drop six of
        // them, so thinning before the write has succeeded would be noticed.
        for (int day = 100; day < 125; ++day)
            makeBackup(QStringLiteral("tblClass"), localTime(day, 60));
    }
    const QStringList entriesBefore = entriesIn(m_dir->path());
    const QStringList backupsBefore = backups();
    const QByteArray tableBefore = readAll(path(ClassTable));

    // The disk refuses the write part way: a file-size limit on a child process that saves.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit limit {
            64, 64
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // By default this signal ends the process. When it is ignored, the write fails with an
        // error instead, which the store can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The exit code carries the result to the parent: 0 for a save that went through, 1 for
        // the expected refusal, 3 for another store error. _exit skips destructors and exit
        // handlers, so the child does not delete the temporary folder that the parent still uses.
        try {
            renameFirstClass(QStringLiteral("一班甲"));
        } catch (const store::StoreError& error) {
            ::_exit(error.kind() == store::ErrorKind::WriteRefused ? 1 : 3);
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    // The exit code has a meaning only if the child ended by itself and not through a signal.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 1);

    QCOMPARE(readAll(path(ClassTable)), tableBefore);
    QCOMPARE(entriesIn(m_dir->path()), entriesBefore);
    QCOMPARE(backups(), backupsBefore);
    // The backup is a second link to the same file, so a link left behind under whatever name
    // would raise this count to 2.
    QCOMPARE(statusOf(path(ClassTable)).st_nlink, nlink_t(1)); // no link to it was left
}

void tst_TableBackups::backupThatCannotBeKeptDoesNotStopTheSave()
{
    // A plain file with the folder's name makes it impossible to create the backup folder, even
    // for root.
    QVERIFY(testsupport::writeAll(path(QStringLiteral("backup")), "a file where the folder would go"));

    const store::BackupOutcome outcome = renameFirstClass(QStringLiteral("一班甲"));

    QCOMPARE(QString::fromStdString(outcome.backup), QString());
    // The save reports the trouble in its result instead of throwing, and the text must name the
    // path so that the user can find the cause.
    QVERIFY2(outcome.problem.find(toStd(path(QStringLiteral("backup")))) != std::string::npos,
             outcome.problem.c_str());
    QCOMPARE(firstClassIn(path(ClassTable)), QStringLiteral("一班甲"));
    QCOMPARE(readAll(path(QStringLiteral("backup"))), QByteArray("a file where the folder would go"));
}

void tst_TableBackups::restore_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the class table as it was
    QTest::addColumn<bool>("good");
    // Read from the test data, because this function runs before init() and there is no program
    // folder yet.
    const QByteArray table = readAll(testsupport::testDataPath(QStringLiteral("tables/tblClass.xml")));
    QTest::newRow("an earlier version") << QByteArray() << true;
    QTest::newRow("cut short") << table.left(table.size() / 2) << false;
    QTest::newRow("not a table") << QByteArray("<html><body>hello</body></html>") << false;
    // The content is as empty as in the first row; only the `good` column tells the two apart.
    QTest::newRow("empty") << QByteArray("") << false;
}

void tst_TableBackups::restore()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, good);
    const QByteArray earlier = readAll(path(ClassTable));
    const QString name = makeBackup(QStringLiteral("tblClass"), localTime(5, 60), good ? earlier : content);
    {
        // Class 2 deleted by mistake.
        std::unique_ptr<store::Recordset> classes = store::Db().OpenXMl("tblClass");
        // Leaves ids 1 and 3 in the table. The save also adds a backup of the full table, so
        // `before` below already holds two names.
        store::DeleteRows(*classes, "id", "2");
        store::SaveXml(*classes, "tblClass");
    }
    const QByteArray current = readAll(path(ClassTable));
    const QStringList before = backups();

    if (!good) {
        const store::ErrorKind kind = testsupport::errorOf(
            [&] { store::restoreBackup(toStd(m_dir->path()), toStd(backupPath(name))); });
        // Broken content can fail as malformed or as something other than a table, depending on
        // how far reading gets; either is accepted, as long as the table and the backups stay
        // untouched.
        QVERIFY(kind == store::ErrorKind::Malformed || kind == store::ErrorKind::NotATableFile);
        QCOMPARE(readAll(path(ClassTable)), current);
        QCOMPARE(backups(), before);
        return;
    }
    // No table name is passed: the target, tblClass.xml in the program folder, follows from the
    // backup's name.
    const store::BackupOutcome outcome = store::restoreBackup(toStd(m_dir->path()), toStd(backupPath(name)));

    QCOMPARE(readAll(path(ClassTable)), earlier);
    std::unique_ptr<store::Recordset> classes = store::Db().OpenXMl("tblClass");
    QVERIFY(classes);
    QCOMPARE(testsupport::visibleIds(*classes), (QList<int>{1, 2, 3}));
    // The table it replaced is one more backup; the restored one stays.
    QCOMPARE(backups().size(), before.size() + 1);
    QVERIFY(backups().contains(name));
    // The result names the backup of the replaced table, so an unwanted restore can itself be
    // undone.
    QCOMPARE(readAll(QString::fromStdString(outcome.backup)), current);
}

void tst_TableBackups::restoreOfAMissingTableKeepsTheBackupsPermissions()
{
    const QByteArray classes = readAll(path(ClassTable));
    const QString name = makeBackup(QStringLiteral("tblClass"), localTime(1, 60), classes);
    QVERIFY(::chmod(QFile::encodeName(backupPath(name)).constData(), 0640) == 0);
    QVERIFY(QFile::remove(path(ClassTable)));

    const store::BackupOutcome outcome = store::restoreBackup(toStd(m_dir->path()), toStd(backupPath(name)));

    // There was no table to replace, so no version is kept and the outcome holds no path.
    QVERIFY(outcome.backup.empty());
    QCOMPARE(readAll(path(ClassTable)), classes);
    // With no table whose permissions could be carried over, those of the backup apply.
    QCOMPARE(permissionsOf(path(ClassTable)), 0640);
    QCOMPARE(backups(), QStringList{name});
}

void tst_TableBackups::backupNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table"); // empty: not a backup's name
    QTest::addColumn<QString>("savedAt");
    QTest::addColumn<qlonglong>("number"); // 0 for a name of the older form
    QTest::addColumn<int>("sequence");

    QTest::newRow("numbered") << "tblClass-000042-20260614T173005+0800.xml"
                              << "tblClass"
                              << "2026-06-14 17:30:05 +0800" << 42LL << 1;
    QTest::newRow("numbered, west of UTC, table name with dashes and digits")
        << "tbl-a-1-000007-20261231T235959-0330.xml"
        << "tbl-a-1"
        << "2026-12-31 23:59:59 -0330" << 7LL << 1;
    QTest::newRow("numbered beyond six digits") << "tblClass-1234567-20260614T173005+0000.xml"
                                                << "tblClass"
                                                << "2026-06-14 17:30:05 +0000" << 1234567LL << 1;
    QTest::newRow("first of its second") << "tblClass-20260611-173005.xml"
                                         << "tblClass"
                                         << "2026-06-11 17:30:05" << 0LL << 1;
    QTest::newRow("second of its second") << "tblClass-20260611-173005-2.xml"
                                          << "tblClass"
                                          << "2026-06-11 17:30:05" << 0LL << 2;
    QTest::newRow("table name with dashes") << "tbl-a-20261231-000000-12.xml"
                                            << "tbl-a"
                                            << "2026-12-31 00:00:00" << 0LL << 12;
    QTest::newRow("a counted name ends a table name") << "tbl-20260101-010101-20260611-173005.xml"
                                                      << "tbl-20260101-010101"
                                                      << "2026-06-11 17:30:05" << 0LL << 1;
    for (const char* other :
         {"tblClass.xml", "tblClass-20261311-173005.xml", "tblClass-20260611-243005.xml",
          "tblClass-20260611-1730.xml", "tblClass-20260611-173005-1.xml", "tblClass-20260611-173005-02.xml",
          "-20260611-173005.xml", ".tblClass-20260611-173005.xml", "tblClass-20260611-173005.xml.tmp",
          "tblClass-2026061a-173005.xml", "tblClass-42-20260614T173005+0800.xml",
          "tblClass-0000042-20260614T173005+0800.xml", "tblClass-000000-20260614T173005+0800.xml",
          "tblClass-000042-20260614T173005.xml", "tblClass-000042-20260614T173005+0860.xml",
          "tblClass-000042-20260614T173005+1600.xml", "tblClass-000042-20260614-173005+0800.xml",
          "-000042-20260614T173005+0800.xml", ".tblClass-000042-20260614T173005+0800.xml"})
        QTest::newRow(other) << other << ""
                             << "" << 0LL << 0;
}

void tst_TableBackups::backupNames()
{
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(QString, savedAt);
    QFETCH(qlonglong, number);
    QFETCH(int, sequence);
    store::Backup backup;
    const bool parsed = store::parseBackupName(toStd(name), backup);
    QCOMPARE(parsed, !table.isEmpty());
    if (!parsed)
        return;
    QCOMPARE(QString::fromStdString(backup.table), table);
    QCOMPARE(QString::fromStdString(store::savedAtText(backup)), savedAt);
    QCOMPARE(qlonglong(backup.number), number);
    QCOMPARE(backup.sequence, sequence);
    QCOMPARE(QString::fromStdString(backup.fileName), name);
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_TableBackups)
#include "tst_tablebackups.moc"

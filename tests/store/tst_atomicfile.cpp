// The atomic write of a table file onto what real folders hold: temporary files that killed
// saves left behind, a save interrupted part way (a child process that a file-size limit
// kills in the middle of its write), symbolic links and chains of them, private tables and
// tables of another owner. Real files in a fresh temporary folder.

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include "support/SaveTestSupport.h"
#include "support/StoreTestSupport.h"

#include "store/AtomicFile.h"
#include "store/StoreError.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <sys/resource.h>

using savetest::entriesIn;
using savetest::permissionsOf;
using savetest::temporariesIn;
using savetest::temporaryName;
using store::ErrorKind;
using store::StoreError;
using testsupport::readAll;
using testsupport::toStd;

namespace {

const QString TableName = QStringLiteral("tblTest.xml");
const QByteArray OldContent = "the old table";
const QByteArray NewContent = "the new table";

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_saved(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_saved); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_saved;
};

void save(const QString& path, const QByteArray& bytes)
{
    store::writeFileAtomically(toStd(path), std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// A save in a child process that a file-size limit stops after `limit` bytes of its write, as
// a kill would: SIGXFSZ ends it where it stands. The child's id, or -1 when it did not end so.
pid_t interruptedSave(const QString& path, std::size_t limit, mode_t mask)
{
    const std::string target = toStd(path);
    const std::string bytes(4 * limit, 'x');
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::umask(mask);
        const struct rlimit noCore {
            0, 0
        };
        ::setrlimit(RLIMIT_CORE, &noCore);
        const struct rlimit size {
            limit, limit
        };
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::signal(SIGXFSZ, SIG_DFL);
        try {
            store::writeFileAtomically(target, bytes);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status) || WTERMSIG(status) != SIGXFSZ)
        return -1;
    return pid;
}

// The exit status of a save made by a child process running as `uid` (group `gid`, no other
// groups): 0 saved, 1 refused, 2 the user could not be taken on.
int saveAsUser(const QString& path, const QByteArray& bytes, uid_t uid, gid_t gid)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        try {
            save(path, bytes);
        } catch (const StoreError&) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// "name>target" pairs, "@" in a target standing for the test folder.
void makeLinks(const QString& root, const QStringList& links)
{
    for (const QString& link : links) {
        const QString name = link.section(QLatin1Char('>'), 0, 0);
        const QString target = link.section(QLatin1Char('>'), 1).replace(QLatin1Char('@'), root);
        QVERIFY2(::symlink(QFile::encodeName(target).constData(),
                           QFile::encodeName(root + QLatin1Char('/') + name).constData()) == 0,
                 qPrintable(name));
    }
}

// What a symbolic link holds; "" when the path is no link.
QString linkText(const QString& path)
{
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(target, int(n)));
}

// Every temporary file of a save anywhere below the folder.
QStringList temporariesBelow(const QString& root)
{
    QStringList found;
    const QStringList entries =
        QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString path = root + QLatin1Char('/') + entry;
        if (entry.contains(QStringLiteral(".tmp-")))
            found << path;
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            found << temporariesBelow(path);
    }
    return found;
}

} // namespace

class tst_AtomicFile : public QObject {
    Q_OBJECT

private slots:
    void staleTemporariesGoAtTheNextSave();
    void interruptedSaveIsNeverMoreOpenThanTheTable_data();
    void interruptedSaveIsNeverMoreOpenThanTheTable();
    void linksAreFollowed_data();
    void linksAreFollowed();
    void linkToNoFileIsRefused_data();
    void linkToNoFileIsRefused();
    void ownerIsKeptWhereTheSaverMay_data();
    void ownerIsKeptWhereTheSaverMay();
};

void tst_AtomicFile::staleTemporariesGoAtTheNextSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(TableName);
    QVERIFY(testsupport::writeAll(path, OldContent));
    const pid_t ended = savetest::endedProcessId();
    QVERIFY(ended > 0);

    const QStringList stale = {temporaryName(TableName, ended, 7), temporaryName(TableName, ended, 12)};
    const QStringList kept = {
        temporaryName(TableName, ::getpid(), 8),  // ours: another save of this process may be writing it
        temporaryName(TableName, ::getppid(), 9), // a running process's
        temporaryName(QStringLiteral("tblOther.xml"), ended, 10), // another table's
        temporaryName(TableName, ended, 11) + QLatin1Char('x'),   // not the name a save gives
        QStringLiteral("tblTest.xml.tmp-%1-12").arg(ended),       // not hidden
    };
    for (const QString& name : stale + kept)
        QVERIFY(testsupport::writeAll(dir.filePath(name), "a save that never finished"));

    save(path, NewContent);
    QCOMPARE(readAll(path), NewContent);
    QStringList expected = kept;
    expected << TableName;
    expected.sort();
    QCOMPARE(entriesIn(dir.path()), expected);
}

void tst_AtomicFile::interruptedSaveIsNeverMoreOpenThanTheTable_data()
{
    QTest::addColumn<int>("tableMode"); // 0: no table yet
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("temporaryMode");
    QTest::addColumn<int>("finalMode");

    QTest::newRow("private table") << 0600 << 0022 << 0600 << 0600;
    QTest::newRow("group-readable table, strict umask") << 0640 << 0077 << 0640 << 0640;
    QTest::newRow("read-only table") << 0444 << 0022 << 0444 << 0444;
    QTest::newRow("new table, umask 022") << 0 << 0022 << 0600 << 0644;
    QTest::newRow("new table, umask 027") << 0 << 0027 << 0600 << 0640;
    QTest::newRow("new table, umask 077") << 0 << 0077 << 0600 << 0600;
}

void tst_AtomicFile::interruptedSaveIsNeverMoreOpenThanTheTable()
{
    QFETCH(int, tableMode);
    QFETCH(int, umask);
    QFETCH(int, temporaryMode);
    QFETCH(int, finalMode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(TableName);
    if (tableMode != 0) {
        QVERIFY(testsupport::writeAll(path, OldContent));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(tableMode)) == 0);
    }

    constexpr std::size_t Written = 64 * 1024;
    const pid_t killed = interruptedSave(path, Written, mode_t(umask));
    QVERIFY(killed > 0);
    // The table is as it was, and the half-written temporary holds no more rights than it.
    if (tableMode != 0) {
        QCOMPARE(readAll(path), OldContent);
        QCOMPARE(permissionsOf(path), tableMode);
    } else {
        QVERIFY(!QFileInfo::exists(path));
    }
    const QStringList left = temporariesIn(dir.path(), TableName);
    QCOMPARE(left.size(), 1);
    QVERIFY2(left.first().startsWith(QStringLiteral(".tblTest.xml.tmp-%1-").arg(killed)),
             qPrintable(left.first()));
    QCOMPARE(permissionsOf(dir.filePath(left.first())), temporaryMode);
    QCOMPARE(QFileInfo(dir.filePath(left.first())).size(), qint64(Written));

    // The next save finishes, takes the killed save's temporary away and sets the final rights.
    const UmaskScope scope{mode_t(umask)};
    save(path, NewContent);
    QCOMPARE(readAll(path), NewContent);
    QCOMPARE(permissionsOf(path), finalMode);
    QCOMPARE(entriesIn(dir.path()), QStringList{TableName});
}

void tst_AtomicFile::linksAreFollowed_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("links"); // "name>target", made in this order; "@" is the test folder
    QTest::addColumn<QString>("saved");     // the path the save is given
    QTest::addColumn<QString>("file");      // the file the links lead to
    QTest::addColumn<bool>("fileExists");

    const QStringList twoFolders = {QStringLiteral("program"), QStringLiteral("elsewhere")};
    const QString saved = QStringLiteral("program/tblTest.xml");
    const QString file = QStringLiteral("elsewhere/real.xml");
    QTest::newRow("absolute link") << twoFolders
                                   << QStringList{QStringLiteral("program/tblTest.xml>@/elsewhere/real.xml")}
                                   << saved << file << true;
    QTest::newRow("relative link") << twoFolders
                                   << QStringList{QStringLiteral("program/tblTest.xml>../elsewhere/real.xml")}
                                   << saved << file << true;
    QTest::newRow("chain of links, one through a linked folder")
        << twoFolders
        << QStringList{QStringLiteral("program/tblTest.xml>hop.xml"),
                       QStringLiteral("program/hop.xml>../linked/real.xml"),
                       QStringLiteral("linked>elsewhere")}
        << saved << file << true;
    // ".." in the link's target counts from the folder the link really is in.
    QTest::newRow("relative link reached through a linked folder")
        << QStringList{QStringLiteral("deep/program"), QStringLiteral("deep/elsewhere"),
                       QStringLiteral("elsewhere")}
        << QStringList{QStringLiteral("deep/program/tblTest.xml>../elsewhere/real.xml"),
                       QStringLiteral("shortcut>deep/program")}
        << QStringLiteral("shortcut/tblTest.xml") << QStringLiteral("deep/elsewhere/real.xml") << true;
    QTest::newRow("dangling link: its file is made")
        << twoFolders << QStringList{QStringLiteral("program/tblTest.xml>../elsewhere/real.xml")} << saved
        << file << false;
}

void tst_AtomicFile::linksAreFollowed()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, links);
    QFETCH(QString, saved);
    QFETCH(QString, file);
    QFETCH(bool, fileExists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& folder : folders)
        QVERIFY(QDir(dir.path()).mkpath(folder));
    const QString filePath = dir.filePath(file);
    if (fileExists) {
        QVERIFY(testsupport::writeAll(filePath, OldContent));
        QVERIFY(::chmod(QFile::encodeName(filePath).constData(), 0640) == 0);
    }
    makeLinks(dir.path(), links);

    save(dir.filePath(saved), NewContent);

    QCOMPARE(readAll(filePath), NewContent);
    QVERIFY(S_ISREG(savetest::statusOf(filePath).st_mode));
    if (fileExists)
        QCOMPARE(permissionsOf(filePath), 0640);
    for (const QString& link : links) {
        const QString name = dir.filePath(link.section(QLatin1Char('>'), 0, 0));
        const QString target = link.section(QLatin1Char('>'), 1).replace(QLatin1Char('@'), dir.path());
        QCOMPARE(linkText(name), target);
    }
    QCOMPARE(temporariesBelow(dir.path()), QStringList());
}

void tst_AtomicFile::linkToNoFileIsRefused_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("problem");
    QTest::newRow("loop") << QStringList{QStringLiteral("tblTest.xml>other.xml"),
                                         QStringLiteral("other.xml>tblTest.xml")}
                          << QString::fromUtf8(std::strerror(ELOOP));
    QTest::newRow("link to a folder")
        << QStringList{QStringLiteral("tblTest.xml>.")} << QStringLiteral("not a file");
}

void tst_AtomicFile::linkToNoFileIsRefused()
{
    QFETCH(QStringList, links);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    makeLinks(dir.path(), links);
    const QStringList before = entriesIn(dir.path());
    const QString path = dir.filePath(TableName);
    try {
        save(path, NewContent);
        QFAIL("the write was not refused");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), ErrorKind::WriteRefused);
        QCOMPARE(e.file(), toStd(path));
        QVERIFY2(QString::fromStdString(e.problem()).contains(problem), e.what());
    }
    QCOMPARE(entriesIn(dir.path()), before);
    for (const QString& link : links)
        QVERIFY(QFileInfo(dir.filePath(link.section(QLatin1Char('>'), 0, 0))).isSymLink());
}

void tst_AtomicFile::ownerIsKeptWhereTheSaverMay_data()
{
    QTest::addColumn<int>("saver"); // -1: this process (root); otherwise a child process as this user
    QTest::addColumn<int>("expectedUid");
    QTest::addColumn<int>("expectedGid");
    QTest::newRow("saved by root: owner and group kept") << -1 << 4321 << 4322;
    QTest::newRow("saved by an ordinary user: the file becomes theirs") << 65534 << 65534 << 65534;
}

void tst_AtomicFile::ownerIsKeptWhereTheSaverMay()
{
    if (::geteuid() != 0)
        QSKIP("only root can make a table of another owner to save onto");
    QFETCH(int, saver);
    QFETCH(int, expectedUid);
    QFETCH(int, expectedGid);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Anyone may replace files in the folder; the table belongs to somebody else.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    const QString path = dir.filePath(TableName);
    QVERIFY(testsupport::writeAll(path, OldContent));
    QVERIFY(::chown(QFile::encodeName(path).constData(), 4321, 4322) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0664) == 0);

    if (saver < 0)
        save(path, NewContent);
    else
        QCOMPARE(saveAsUser(path, NewContent, uid_t(saver), gid_t(saver)), 0);

    QCOMPARE(readAll(path), NewContent);
    const struct stat info = savetest::statusOf(path);
    QCOMPARE(int(info.st_uid), expectedUid);
    QCOMPARE(int(info.st_gid), expectedGid);
    QCOMPARE(permissionsOf(path), 0664);
    QCOMPARE(entriesIn(dir.path()), QStringList{TableName});
}

QTEST_GUILESS_MAIN(tst_AtomicFile)
#include "tst_atomicfile.moc"

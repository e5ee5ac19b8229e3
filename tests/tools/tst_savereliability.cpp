// Saves that are killed or refused part way. The save runs as the table tool's `rewrite`, the
// program's own save path, in a child process: killed (SIGKILL) at many moments of saving a
// large table, the table is always its old content or its new one, and the next save leaves
// no temporary file behind; a write that the disk refuses part way (a full file system of its
// own where the test may mount one, a file-size limit otherwise) keeps the old table and
// leaves no temporary file.

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/SaveTestSupport.h"
#include "support/StoreTestSupport.h"

#include "store/AdoXml.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>

using savetest::entriesIn;
using savetest::permissionsOf;
using savetest::temporariesIn;
using testsupport::readAll;
using testsupport::toStd;

namespace {

const QString TableFile = QStringLiteral("tblStudent.xml");
constexpr int OldRows = 2000;
constexpr int NewRows = 50000;

// A student table with the shipped declarations; `name` tells two tables of one size apart.
store::Table studentTable(int rows, const std::string& name)
{
    store::Table table =
        store::readTableFile(toStd(testsupport::shippedTablePath(QStringLiteral("tblStudent"))));
    table.rows.clear();
    table.deletedRows.clear();
    table.rows.reserve(std::size_t(rows));
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        std::vector<store::Value> values{store::Value::integer(i),
                                         store::Value::text("2026" + n),
                                         store::Value::text(name + n),
                                         store::Value::text(i % 2 ? "男" : "女"),
                                         store::Value::integer(15 + i % 6),
                                         store::Value::text("1390000" + n),
                                         store::Value::text("幸福路" + n + "号"),
                                         store::Value::text("汉"),
                                         store::Value::text("江苏南京"),
                                         store::Value::dateTime({2008 + i % 4, 1 + i % 12, 1 + i % 28}),
                                         store::Value::text(std::to_string(1 + i % 30))};
        table.rows.emplace_back(std::move(values));
    }
    return table;
}

QByteArray bytesOf(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The tool's `rewrite FILE OUT`; `modifier` runs in the child before the tool starts.
QProcess* startRewrite(QObject* parent, const QString& in, const QString& out,
                       const std::function<void()>& modifier = {})
{
    auto* process = new QProcess(parent);
    if (modifier)
        process->setChildProcessModifier(modifier);
    process->start(QStringLiteral(QUILLON_TABLES_TOOL), {QStringLiteral("rewrite"), in, out});
    return process;
}

// Waits until the save has made its temporary file in `folder`, or has ended; returns the time
// on `clock` then.
qint64 waitForTemporary(QProcess* save, const QString& folder, const QElapsedTimer& clock)
{
    while (temporariesIn(folder, TableFile).isEmpty() && save->state() != QProcess::NotRunning)
        save->waitForFinished(1);
    return clock.elapsed();
}

// A file system of its own, `bytes` large, mounted on `folder` for as long as this lives, so
// that a write can fill it. Mounting needs root; mounted() says whether it worked.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes) : m_folder(QFile::encodeName(folder))
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                                                options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace

class tst_SaveReliability : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedSaveLeavesOldOrNewTable();
    void refusedWriteKeepsOldTable_data();
    void refusedWriteKeepsOldTable();
    void staleTemporariesMakeRoomOnAFullDisk();

private:
    QTemporaryDir m_sources;
    QString m_newPath; // the table the saves write, outside every folder they write to
    store::Table m_oldTable;
    QByteArray m_oldBytes;
    QByteArray m_newBytes;
};

void tst_SaveReliability::initTestCase()
{
    QVERIFY(m_sources.isValid());
    m_oldTable = studentTable(OldRows, "旧表学生");
    m_oldBytes = bytesOf(store::writeTable(m_oldTable, "old"));
    m_newBytes = bytesOf(store::writeTable(studentTable(NewRows, "新表学生"), "new"));
    m_newPath = m_sources.filePath(QStringLiteral("new.xml"));
    QVERIFY(testsupport::writeAll(m_newPath, m_newBytes));
}

void tst_SaveReliability::killedSaveLeavesOldOrNewTable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(TableFile);
    QVERIFY(testsupport::writeAll(out, m_oldBytes));
    QVERIFY(::chmod(QFile::encodeName(out).constData(), 0600) == 0);

    // One save that runs to its end tells how long a save takes and when its write begins.
    QElapsedTimer timer;
    timer.start();
    QProcess* whole = startRewrite(this, m_newPath, out);
    const qint64 writeStart = waitForTemporary(whole, dir.path(), timer);
    QVERIFY(whole->waitForFinished(60000));
    const qint64 saveTime = timer.elapsed();
    const qint64 writeTime = saveTime - writeStart;
    QCOMPARE(whole->exitCode(), 0);
    QCOMPARE(readAll(out), m_newBytes);
    store::writeTableFile(m_oldTable, toStd(out));

    // Half the kills spread over the whole save, half over its write once the temporary is there.
    constexpr int Spread = 16;
    constexpr int Kills = 32;
    int keptOld = 0;
    int killedWhileWriting = 0;
    for (int i = 0; i < Kills; ++i) {
        timer.restart();
        QProcess* save = startRewrite(this, m_newPath, out);
        QVERIFY(save->waitForStarted());
        const qint64 pid = save->processId();
        qint64 delay = saveTime * (i + 1) / Spread;
        if (i >= Spread) {
            waitForTemporary(save, dir.path(), timer);
            delay = writeTime * (i - Spread) / (Kills - Spread);
        }
        const bool ended =
            save->state() == QProcess::NotRunning || (delay > 0 && save->waitForFinished(int(delay)));
        if (!ended) {
            save->kill();
            QVERIFY(save->waitForFinished());
        }

        const QByteArray now = readAll(out);
        QVERIFY2(now == m_oldBytes || now == m_newBytes,
                 qPrintable(QStringLiteral("kill %1: the table is neither the old nor the new one").arg(i)));
        const bool old = now == m_oldBytes;
        keptOld += old;
        QCOMPARE(store::readTableFile(toStd(out)).rows.size(), std::size_t(old ? OldRows : NewRows));
        QCOMPARE(permissionsOf(out), 0600);
        const QStringList left = temporariesIn(dir.path(), TableFile);
        QVERIFY(left.size() <= 1);
        for (const QString& temporary : left) {
            QVERIFY2(temporary.startsWith(QStringLiteral(".%1.tmp-%2-").arg(TableFile).arg(pid)),
                     qPrintable(temporary));
            QCOMPARE(permissionsOf(dir.filePath(temporary)), 0600);
            ++killedWhileWriting;
        }

        // A rewrite onto a table keeps what it replaces in backup/; a kill never leaves half a version.
        for (const QString& backup : entriesIn(dir.filePath(QStringLiteral("backup")))) {
            const QByteArray kept = readAll(dir.filePath(QStringLiteral("backup/") + backup));
            QVERIFY2(kept == m_oldBytes || kept == m_newBytes, qPrintable(backup));
        }

        // The next save, the program's own, takes the killed save's temporary away.
        store::writeTableFile(m_oldTable, toStd(out));
        QCOMPARE(entriesIn(dir.path()), (QStringList{QStringLiteral("backup"), TableFile}));
        QCOMPARE(readAll(out), m_oldBytes);
        delete save;
    }
    qInfo("a save took %lld ms, its write %lld ms; of %d kills, %d kept the old table, %d fell while the "
          "new content was written",
          saveTime, writeTime, Kills, keptOld, killedWhileWriting);
    // The kills must have reached the moments that matter, or the test has shown nothing.
    QVERIFY(killedWhileWriting > 0);
}

void tst_SaveReliability::refusedWriteKeepsOldTable_data()
{
    QTest::addColumn<bool>("fullDisk");      // false: a file-size limit on the saving process
    QTest::addColumn<bool>("signalIgnored"); // SIGXFSZ ignored by whoever starts the tool
    QTest::addColumn<int>("error");
    QTest::newRow("full disk") << true << true << ENOSPC;
    QTest::newRow("file-size limit") << false << true << EFBIG;
    // As a shell starts it: the tool must not die of the signal the limit sends.
    QTest::newRow("file-size limit, SIGXFSZ at its default") << false << false << EFBIG;
}

void tst_SaveReliability::refusedWriteKeepsOldTable()
{
    QFETCH(bool, fullDisk);
    QFETCH(bool, signalIgnored);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    constexpr qint64 Room = 256 * 1024; // what the new content may take before the disk refuses
    SmallDisk disk(dir.path(), m_oldBytes.size() + Room);
    if (fullDisk && !disk.mounted())
        QSKIP("cannot mount a small file system here (needs root); the file-size limit stands in for it");
    const QString out = dir.filePath(TableFile);
    QVERIFY(testsupport::writeAll(out, m_oldBytes));

    std::function<void()> limit;
    if (!fullDisk) {
        limit = [signalIgnored] {
            const struct rlimit size {
                Room, Room
            };
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::signal(SIGXFSZ, signalIgnored ? SIG_IGN : SIG_DFL);
        };
    }
    QProcess* save = startRewrite(this, m_newPath, out, limit);
    QVERIFY(save->waitForFinished(60000));
    QCOMPARE(save->exitStatus(), QProcess::NormalExit);
    QCOMPARE(save->exitCode(), 1);
    const QByteArray message = save->readAllStandardError();
    QVERIFY2(message.startsWith("quillon-tables: " + QFile::encodeName(out) + ": "), message.constData());
    QVERIFY2(message.contains(std::strerror(error)), message.constData());
    QCOMPARE(readAll(out), m_oldBytes);
    QCOMPARE(entriesIn(dir.path()), QStringList{TableFile});
}

void tst_SaveReliability::staleTemporariesMakeRoomOnAFullDisk()
{
    // A disk with room for the old table and the new one, all but taken by what a killed save
    // of the new table left: the next save fits only once that is gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SmallDisk disk(dir.path(), m_oldBytes.size() + m_newBytes.size() + 256 * 1024);
    if (!disk.mounted())
        QSKIP("cannot mount a small file system here (needs root)");
    const QString out = dir.filePath(TableFile);
    QVERIFY(testsupport::writeAll(out, m_oldBytes));
    const pid_t ended = savetest::endedProcessId();
    QVERIFY(ended > 0);
    QVERIFY(testsupport::writeAll(dir.filePath(savetest::temporaryName(TableFile, ended, 1)),
                                  m_newBytes.left(m_newBytes.size() - 64 * 1024)));

    QProcess* save = startRewrite(this, m_newPath, out);
    QVERIFY(save->waitForFinished(60000));
    QCOMPARE(save->readAllStandardError(), QByteArray());
    QCOMPARE(save->exitCode(), 0);
    QCOMPARE(readAll(out), m_newBytes);
    QCOMPARE(entriesIn(dir.path()), (QStringList{QStringLiteral("backup"), TableFile}));
}

QTEST_GUILESS_MAIN(tst_SaveReliability)
#include "tst_savereliability.moc"

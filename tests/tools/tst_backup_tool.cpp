// The table tool's backups of a program folder, run as a process: a clerk's two commands that
// bring back yesterday's class table after the program's save deleted a class, the listing (of
// numbered backups and of those named before the numbers), rewrite onto a table of a program
// folder keeping a backup (and going on when none can be kept), the check of a backup's columns
// against the table's (or the shipped one's) that --force passes over, and the refusals that
// change nothing.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/BackupTestSupport.h"
#include "support/SaveTestSupport.h"
#include "support/StoreTestSupport.h"
#include "support/TableTool.h"

#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/Recordset.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <memory>

using savetest::entriesIn;
using testsupport::readAll;
using testsupport::toStd;

namespace {

using testsupport::runTool;
using testsupport::ToolOutput;

// Reads the bytes of a test data table as they lie on disk. The tests use them both to seed the
// program folder and as the expected content, so a comparison with them is byte for byte.
QByteArray testTable(const QString& table)
{
    return readAll(testsupport::testDataPath(QStringLiteral("tables/") + table + QStringLiteral(".xml")));
}

// ReadWrite, because setFileTime needs an open file and opening with WriteOnly alone would empty
// it. False when the file cannot be opened or its time cannot be set, so call it inside QVERIFY.
bool setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// The last word of the listed line whose table, day and rows are these; "" when none is. The
// time saved is two words, or three with its offset from UTC.
QString listedBackup(const QByteArray& listing, const QString& table, const QDate& day, const QString& rows)
{
    // Lines come in the listing's own order, newest first, so when two backups share table, day
    // and rows the newer one is returned.
    for (const QString& line : QString::fromUtf8(listing).split(QLatin1Char('\n'))) {
        // simplified() folds the padding between columns to single spaces. "tblClass  2026-01-01
        // 08:00:00 -0330  3  512  NAME" gives seven words; without the offset it gives six.
        const QStringList words = line.simplified().split(QLatin1Char(' '));
        // The size test comes first, as it guards the indexes after it. Rows are counted from the
        // end, third from last, because the offset shifts positions counted from the front: index
        // 3 in a line of six words, 4 in one of seven.
        if ((words.size() == 6 || words.size() == 7) && words[0] == table &&
            words[1] == day.toString(Qt::ISODate) && words[words.size() - 3] == rows)
            return words.last();
    }
    return QString();
}

} // namespace

// Runs the tool as a separate process against a program folder that init() builds anew, then
// judges it by exit code, the two output streams and the files left behind. The clerk's test also
// opens that folder through the store in this process, which is why cleanup() has store state to
// undo.
class tst_BackupTool : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row too, not just around each test
    // function, so no row sees files that another one wrote.
    void init();
    void cleanup();

    void clerkGetsYesterdaysClassTableBack();
    void listingTellsTableTimeRowsAndSize();
    void rewriteOntoAProgramTableKeepsABackup_data();
    void rewriteOntoAProgramTableKeepsABackup();
    void restoreChecksTheColumns_data();
    void restoreChecksTheColumns();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Owns the folder on disk: resetting the pointer deletes it with its contents. It is a pointer
    // so that init() can make a new folder for the next test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Leaves a program folder with just the class and student tables and no backup folder.
// refusalsChangeNothing() compares the folder's whole listing, so a file added here has to be
// added there as well.
void tst_BackupTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const QString& table : {QStringLiteral("tblClass"), QStringLiteral("tblStudent")})
        QVERIFY(testsupport::writeAll(path(table + QStringLiteral(".xml")), testTable(table)));
}

// Runs after a failed test too. The store is turned away from the folder and closed before reset()
// deletes it, so that it does not outlast the files it was opened on. The order matters only to
// tests that used the store in this process; for the others the first two calls have nothing of
// theirs to undo.
void tst_BackupTool::cleanup()
{
    store::setAppPathForTesting(std::string());
    store::CloseStore();
    m_dir.reset();
}

// Makes the backups through the store's own save and undoes the damage with the tool, so it holds
// the two to one backup folder and one way of naming. The name to restore is taken from the
// printed listing, as a clerk would take it.
void tst_BackupTool::clerkGetsYesterdaysClassTableBack()
{
    // Yesterday's last save left three classes; today the program's save deleted one by mistake,
    // and a later save renamed another.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // The listing dates a backup by when the replaced version was saved, which is the file's
    // modification time. This has to come before the first SaveXml: left at now, the version of
    // three classes would be listed under today and the search for yesterday would find nothing.
    QVERIFY(setModified(path(QStringLiteral("tblClass.xml")), QDateTime(yesterday, QTime(17, 0))));
    store::setAppPathForTesting(toStd(m_dir->path()));
    {
        // The inner scope ends the recordset before the tool rewrites the table from another
        // process; the one opened further down then reads what the restore left.
        std::unique_ptr<store::Recordset> classes = store::Db().OpenXMl("tblClass");
        // First save: replaces the version of three rows, which goes to the backups with
        // yesterday's date, by one of two rows.
        store::DeleteRows(*classes, "id", "2");
        store::SaveXml(*classes, "tblClass");
        classes->moveFirst();
        // Second save: the first class changes its name, so the table now differs from yesterday's
        // in a value as well as in a row. A restore that brought back just the deleted row would
        // fail the check of the name below.
        classes->setField("班级名称", store::Value::text("一班甲"));
        store::SaveXml(*classes, "tblClass");
    }

    const ToolOutput list = runTool({QStringLiteral("backups"), m_dir->path()});
    QCOMPARE(list.exitCode, 0);
    // Day and row count together single out yesterday's version, since the versions saved today
    // have two rows.
    const QString backup = listedBackup(list.out, QStringLiteral("tblClass"), yesterday, QStringLiteral("3"));
    QVERIFY2(!backup.isEmpty(), list.out.constData());

    // The bare name from the listing is enough; the tool looks for it in the backup folder of the
    // program folder given before it.
    const ToolOutput restore = runTool({QStringLiteral("restore"), m_dir->path(), backup});
    QCOMPARE(restore.err, QByteArray());
    QCOMPARE(restore.exitCode, 0);
    // The tool prints paths in the encoding of file names, hence encodeName. Only the start is
    // compared, as more may follow the path.
    QVERIFY2(restore.out.startsWith("restored " + QFile::encodeName(path(QStringLiteral("tblClass.xml")))),
             restore.out.constData());

    std::unique_ptr<store::Recordset> classes = store::Db().OpenXMl("tblClass");
    QVERIFY(classes);
    QCOMPARE(testsupport::visibleIds(*classes), (QList<int>{1, 2, 3}));
    classes->moveFirst();
    QCOMPARE(classes->field("班级名称"), store::Value::text("一班"));
    // Equal bytes, not merely equal rows: the restore puts the backup back as it was kept and does
    // not write the table out anew.
    QCOMPARE(readAll(path(QStringLiteral("tblClass.xml"))), testTable(QStringLiteral("tblClass")));

    // The table the restore replaced is there to go back to.
    const ToolOutput after = runTool({QStringLiteral("backups"), m_dir->path()});
    QVERIFY2(!listedBackup(after.out, QStringLiteral("tblClass"), QDate::currentDate(), QStringLiteral("2"))
                  .isEmpty(),
             after.out.constData());
    // Exactly one more backup of the class table than before, the one the restore made. The
    // leading newline counts lines that begin with the table's name; without it the pattern would
    // not be tied to the first column. The heading lines come first, so even the first backup has
    // a newline before it.
    QCOMPARE(after.out.count("\ntblClass "), list.out.count("\ntblClass ") + 1);
}

// Compares the whole printed listing, spacing included, so a change to the tool's columns or
// headings has to be made here as well.
void tst_BackupTool::listingTellsTableTimeRowsAndSize()
{
    // A program folder without a backup folder is no error: exit code 0 and one line naming the
    // place looked in.
    const ToolOutput none = runTool({QStringLiteral("backups"), m_dir->path()});
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.out, "no backups in " + QFile::encodeName(path(QStringLiteral("backup"))) + "\n");

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("backup")));
    const QByteArray classes = testTable(QStringLiteral("tblClass"));
    // A numbered backup is newer than every backup named before the numbers, whatever its time.
    for (const char* name : {"tblClass-20260610-080000.xml", "tblClass-20260611-090000-2.xml",
                             "tblClass-000001-20260101T080000-0330.xml"})
        QVERIFY(testsupport::writeAll(path(QStringLiteral("backup/") + QLatin1String(name)), classes));
    // A backup whose content cannot be read is still listed, with "unreadable" for its rows and
    // its true size, here the 6 bytes of "broken". The text file after it is not named as a backup
    // and is missing from the expected listing.
    QVERIFY(testsupport::writeAll(path(QStringLiteral("backup/tblUser-20260601-120000.xml")), "broken"));
    QVERIFY(testsupport::writeAll(path(QStringLiteral("backup/notes.txt")), "not a backup"));

    const ToolOutput list = runTool({QStringLiteral("backups"), m_dir->path()});
    QCOMPARE(list.err, QByteArray());
    QCOMPARE(list.exitCode, 0);
    // Builds one line as the tool pads it: a negative width aligns left, a positive one right. 25
    // is the length of a time with its offset, "2026-01-01 08:00:00 -0330" (10 + 1 + 8 + 1 + 5),
    // so times without one are filled up with six spaces and the rows column stays in line.
    const auto line = [](const QString& table, const QString& saved, const QString& rows, qsizetype bytes,
                         const QString& name) {
        return QStringLiteral("%1  %2  %3  %4  %5\n")
            .arg(table, -8)
            .arg(saved, -25)
            .arg(rows, 10)
            .arg(bytes, 12)
            .arg(name);
    };
    // The numbered backup leads its table although its time, January, is the oldest of the three;
    // the two unnumbered ones follow by time. The "-2" at the end of a name is no part of the time
    // shown. tblUser comes after the whole of tblClass, so newest first holds within a table.
    const QString expected =
        QStringLiteral("backups in %1, newest first:\n").arg(path(QStringLiteral("backup"))) +
        QStringLiteral("table     saved                            rows         bytes  backup\n") +
        line(QStringLiteral("tblClass"), QStringLiteral("2026-01-01 08:00:00 -0330"), QStringLiteral("3"),
             classes.size(), QStringLiteral("tblClass-000001-20260101T080000-0330.xml")) +
        line(QStringLiteral("tblClass"), QStringLiteral("2026-06-11 09:00:00"), QStringLiteral("3"),
             classes.size(), QStringLiteral("tblClass-20260611-090000-2.xml")) +
        line(QStringLiteral("tblClass"), QStringLiteral("2026-06-10 08:00:00"), QStringLiteral("3"),
             classes.size(), QStringLiteral("tblClass-20260610-080000.xml")) +
        line(QStringLiteral("tblUser"), QStringLiteral("2026-06-01 12:00:00"), QStringLiteral("unreadable"),
             6, QStringLiteral("tblUser-20260601-120000.xml"));
    QCOMPARE(QString::fromUtf8(list.out), expected);
}

void tst_BackupTool::rewriteOntoAProgramTableKeepsABackup_data()
{
    QTest::addColumn<QString>("out");
    QTest::addColumn<bool>("folderBlocked"); // a file named "backup" where the folder would go
    // The name of the target decides: tblStudent.xml is a table of a program folder and gets a
    // backup, students.xml is not and gets none, though both hold the same content before the run.
    QTest::newRow("a table of a program folder") << "tblStudent.xml" << false;
    QTest::newRow("any other file") << "students.xml" << false;
    QTest::newRow("no backup can be kept") << "tblStudent.xml" << true;
}

// All three rows must write the table and exit with 0; they differ in what is kept of the version
// replaced and in what is said about it.
void tst_BackupTool::rewriteOntoAProgramTableKeepsABackup()
{
    QFETCH(QString, out);
    QFETCH(bool, folderBlocked);
    const QString target = path(out);
    // The class table under the target's name: its content differs from the student table that
    // replaces it, so the checks below can tell the old version from the new in both places.
    const QByteArray old = testTable(QStringLiteral("tblClass"));
    QVERIFY(testsupport::writeAll(target, old));
    // A fixed time in the past, set after the write because writing would move it to now. The
    // backup's name must carry this time and not that of the run.
    const QDateTime savedAt(QDate(2026, 6, 11), QTime(17, 30, 5));
    QVERIFY(setModified(target, savedAt));
    // A plain file called "backup" keeps a folder of that name from being made, so the backup
    // fails while the table itself can still be written.
    if (folderBlocked)
        QVERIFY(testsupport::writeAll(path(QStringLiteral("backup")), "in the way"));

    const QString source = testsupport::testDataPath(QStringLiteral("tables/tblStudent.xml"));
    const ToolOutput run = runTool({QStringLiteral("rewrite"), source, target});
    QCOMPARE(run.exitCode, 0);
    // Compared as rows, since a rewrite may lay the same table out in other bytes than its source.
    // An empty difference means equal; otherwise the text tells where they part.
    const std::string difference =
        testsupport::rowDifference(store::readTableFile(toStd(target)), store::readTableFile(toStd(source)));
    QVERIFY2(difference.empty(), difference.c_str());

    // A backup that cannot be kept is a warning on standard error and no failure: the exit code
    // was checked to be 0 above, and the file in the way is left untouched.
    if (folderBlocked) {
        QVERIFY2(run.err.startsWith("quillon-tables: " + QFile::encodeName(target) +
                                    ": written, but the version it replaced was not kept: "),
                 run.err.constData());
        QCOMPARE(readAll(path(QStringLiteral("backup"))), QByteArray("in the way"));
        return;
    }
    QCOMPARE(run.err, QByteArray());
    if (out != QStringLiteral("tblStudent.xml")) {
        QVERIFY(!QFile::exists(path(QStringLiteral("backup"))));
        return;
    }
    // Number 1, as there was no backup before, and the time the old version was saved. The folder
    // must hold this one entry, with the old bytes in it.
    const QString kept =
        backuptest::numberedName(QStringLiteral("tblStudent"), 1, savedAt.toSecsSinceEpoch());
    QCOMPARE(entriesIn(path(QStringLiteral("backup"))), QStringList{kept});
    QCOMPARE(readAll(path(QStringLiteral("backup/") + kept)), old);
}

void tst_BackupTool::restoreChecksTheColumns_data()
{
    // What the class table in the program folder is when a backup of the user table, named as one
    // of the class table, is restored; its columns are checked against that, or the shipped one.
    QTest::addColumn<QByteArray>("classes"); // "-": no class table
    QTest::addColumn<QString>("against");    // "@": the program folder's table; else the shipped one
    QTest::newRow("the class table") << testTable(QStringLiteral("tblClass")) << "@";
    QTest::newRow("no class table") << QByteArray("-") << "shipped";
    // A class table that does not read has no columns to compare with, so the check falls back on
    // the shipped table just as it does when there is none.
    QTest::newRow("a broken class table") << QByteArray("<xml>cut sh") << "shipped";
}

// Restores the same backup twice, first without --force and then with it. The first run must leave
// everything as it was, or the second would start from another state.
void tst_BackupTool::restoreChecksTheColumns()
{
    QFETCH(QByteArray, classes);
    QFETCH(QString, against);
    const QString table = path(QStringLiteral("tblClass.xml"));
    if (classes == "-")
        QVERIFY(QFile::remove(table));
    else
        QVERIFY(testsupport::writeAll(table, classes));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("backup")));
    // The name says class table and the content is the user table, so the name passes and the
    // columns alone are what the tool can object to.
    const QString name = QStringLiteral("tblClass-000001-20260601T120000+0800.xml");
    const QByteArray users = readAll(testsupport::shippedTablePath(QStringLiteral("tblUser")));
    QVERIFY(testsupport::writeAll(path(QStringLiteral("backup/") + name), users));

    const ToolOutput refused = runTool({QStringLiteral("restore"), m_dir->path(), name});
    QCOMPARE(refused.exitCode, 1);
    // The shipped tables lie beside the tool's executable, so the path is derived from where the
    // tool was built.
    const QString reference =
        against == QStringLiteral("@")
            ? table
            : QFileInfo(QStringLiteral(QUILLON_TABLES_TOOL)).absolutePath() + QStringLiteral("/tblClass.xml");
    // Lists the differences in both directions; a column that both tables have is not mentioned.
    const QString message =
        QStringLiteral("quillon-tables: %1: its columns are not those of %2; it lacks 班级名称; "
                       "it has Password, UserID, UserLevel, UserName besides; nothing was "
                       "changed (restore --force puts it back all the same)\n")
            .arg(path(QStringLiteral("backup/") + name), reference);
    QCOMPARE(QString::fromUtf8(refused.err), message);
    // A missing table stays missing and a broken one keeps its bytes. The backup folder still
    // holds the one file, so a refused restore does not keep a backup of the current table first.
    QCOMPARE(QFile::exists(table), classes != "-");
    if (classes != "-")
        QCOMPARE(readAll(table), classes);
    QCOMPARE(entriesIn(path(QStringLiteral("backup"))), QStringList{name});

    // --force goes before the folder. It passes over the check of the columns, so the class table
    // ends up with the user table's bytes, also where there was no class table.
    const ToolOutput forced =
        runTool({QStringLiteral("restore"), QStringLiteral("--force"), m_dir->path(), name});
    QCOMPARE(forced.err, QByteArray());
    QCOMPARE(forced.exitCode, 0);
    QCOMPARE(readAll(table), users);
}

// Exit code 1 stands for a well-formed command that was refused because of what lies on disk or
// what a name says, 2 for a command line with arguments missing. A message may be given in part,
// as the test compares the start of standard error.
void tst_BackupTool::refusalsChangeNothing_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@" stands for the program folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString restore = QStringLiteral("restore");
    QTest::newRow("a backup that does not read as a table")
        << QStringList{restore, "@", "tblClass-20260601-120000.xml"} << 1
        << "quillon-tables: @/backup/tblClass-20260601-120000.xml: not a table file";
    QTest::newRow("a file not named as a backup") << QStringList{restore, "@", "@/tblStudent.xml"} << 1
                                                  << "quillon-tables: @/tblStudent.xml: not named as a "
                                                     "backup (<table>-<number>-yyyyMMddTHHmmss+hhmm.xml); "
                                                     "nothing was changed\n";
    // The file under this name holds a proper class table, so the refusal rests on the table named
    // in the file name and not on the content.
    QTest::newRow("a backup of no table of a program folder")
        << QStringList{restore, "@", "tblOther-20260601-120000.xml"} << 1
        << "quillon-tables: @/backup/tblOther-20260601-120000.xml: a backup of tblOther, which is none of "
           "the "
           "tables of a program folder (tblClass, tblSubject, tblStudent, tblExam, tblUser); nothing was "
           "changed\n";
    // Cut off after "it has ", which leaves the student table's own columns out of the expected
    // text.
    QTest::newRow("a backup of another table under this table's name")
        << QStringList{restore, "@", "tblClass-000001-20260601T120000+0800.xml"} << 1
        << "quillon-tables: @/backup/tblClass-000001-20260601T120000+0800.xml: its columns are not those of "
           "@/tblClass.xml; it lacks 班级名称; it has ";
    QTest::newRow("a backup that is not there")
        << QStringList{restore, "@", "tblClass-20250101-000000.xml"} << 1
        << "quillon-tables: @/backup/tblClass-20250101-000000.xml: cannot "
           "open the file: No such file or directory; nothing was changed\n";
    QTest::newRow("restore into no folder")
        << QStringList{restore, "@/missing", "tblClass-20260601-120000.xml"} << 1
        << "quillon-tables: @/missing: not a folder; nothing was changed\n";
    QTest::newRow("the backups of no folder") << QStringList{QStringLiteral("backups"), "@/tblStudent.xml"}
                                              << 1 << "quillon-tables: @/tblStudent.xml: not a folder\n";
    QTest::newRow("restore without BACKUP")
        << QStringList{restore, "@"} << 2
        << "quillon-tables: restore takes DIR, the program folder, and BACKUP (and --force before them)\n";
    QTest::newRow("backups without DIR") << QStringList{QStringLiteral("backups")} << 2
                                         << "quillon-tables: backups takes DIR, the program folder\n";
}

// Puts three backups in place, one for each reason to refuse: content that is no table, a table
// the program does not have, and the student table under the class table's name. Rows that refuse
// earlier run with the same files there.
void tst_BackupTool::refusalsChangeNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("backup")));
    QVERIFY(
        testsupport::writeAll(path(QStringLiteral("backup/tblClass-20260601-120000.xml")), "<html></html>"));
    QVERIFY(testsupport::writeAll(path(QStringLiteral("backup/tblOther-20260601-120000.xml")),
                                  testTable(QStringLiteral("tblClass"))));
    QVERIFY(testsupport::writeAll(path(QStringLiteral("backup/tblClass-000001-20260601T120000+0800.xml")),
                                  testTable(QStringLiteral("tblStudent"))));
    // Taken after the backups are written and before the tool runs, so what is compared at the end
    // is the tool's doing.
    const QByteArray classes = readAll(path(QStringLiteral("tblClass.xml")));
    const QStringList backups = entriesIn(path(QStringLiteral("backup")));

    // Replaces "@" inside an argument too: "@/missing" becomes a path within the folder. The
    // expected message gets the same treatment below.
    arguments.replaceInStrings(QStringLiteral("@"), m_dir->path());
    const ToolOutput run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.startsWith(message.replace(QStringLiteral("@"), m_dir->path()).toUtf8()),
             run.err.constData());
    QCOMPARE(readAll(path(QStringLiteral("tblClass.xml"))), classes);
    // The whole folder is listed, so a stray file left beside the tables would fail this as surely
    // as a missing one.
    QCOMPARE(entriesIn(m_dir->path()), (QStringList{QStringLiteral("backup"), QStringLiteral("tblClass.xml"),
                                                    QStringLiteral("tblStudent.xml")}));
    QCOMPARE(entriesIn(path(QStringLiteral("backup"))), backups);
}

// The tests need an event loop's application object but no display, hence the guiless main. The
// class is declared in a source file, so the moc output is included after it.
QTEST_GUILESS_MAIN(tst_BackupTool)
#include "tst_backup_tool.moc"

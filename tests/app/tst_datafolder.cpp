// The --data option and the data folder it names: the option read from the arguments, a new
// folder made and filled with the shipped tables (the table of password hashes readable by its
// owner alone), a folder that already holds tables left as it is, and a folder that cannot be
// made.

#include <QtTest>

#include "app/DataFolder.h"
#include "store/AppPath.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The list that newFolderIsMadeAndFilled goes through, so a table added to the shipped ones is
// checked there when its name is added here.
const QStringList Tables = {QStringLiteral("tblClass.xml"), QStringLiteral("tblSubject.xml"),
                            QStringLiteral("tblStudent.xml"), QStringLiteral("tblExam.xml"),
                            QStringLiteral("tblUser.xml")};

// Gives the same empty bytes for a file that cannot be opened as for an empty one. Equal contents
// alone therefore do not prove that a copy exists; the stat() after the comparison does.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDataFolder : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and each data row. The folder set by useDataFolder is kept outside the
    // test object, so it would otherwise still be in force for the next test.
    void cleanup() { store::setProgramFolder(std::string()); }

    void readsTheOption_data();
    void readsTheOption();
    void newFolderIsMadeAndFilled();
    void folderWithTablesIsLeftAsItIs();
    void folderThatCannotBeMadeIsReported();
};

void TestDataFolder::readsTheOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder"); // empty: no option
    QTest::addColumn<bool>("refused");
    QTest::newRow("no option") << QStringList{"quillon"} << QString() << false;
    QTest::newRow("separate") << QStringList{"quillon", "--data", "/d/x"} << "/d/x" << false;
    QTest::newRow("joined") << QStringList{"quillon", "--data=/d/y z"} << "/d/y z" << false;
    QTest::newRow("missing folder") << QStringList{"quillon", "--data"} << QString() << true;
    QTest::newRow("empty joined") << QStringList{"quillon", "--data="} << QString() << true;
    // The first argument is the program's own name and is skipped, so a lone "--data" there counts
    // as no option and gives no error either.
    QTest::newRow("program name is not an option") << QStringList{"--data"} << QString() << false;
}

void TestDataFolder::readsTheOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(bool, refused);
    QString error;
    // No option and a refused option both come out of value_or() as an empty folder. What
    // separates "no option" from "missing folder" is the error text, compared next.
    const std::optional<QString> read = app::dataFolderArgument(arguments, &error);
    QCOMPARE(read.value_or(QString()), folder);
    QCOMPARE(!error.isEmpty(), refused);
}

void TestDataFolder::newFolderIsMadeAndFilled()
{
    QTemporaryDir scratch;
    // No level below the scratch folder exists yet, so the whole chain of parents has to be made
    // too.
    const QString folder = scratch.filePath(QStringLiteral("home/.local/share/Quillon"));
    QString problem;
    QVERIFY(app::useDataFolder(folder, QStringLiteral(QUILLON_SHIPPED_DATA_DIR), &problem));
    QVERIFY(problem.isEmpty());
    for (const QString& table : Tables) {
        const QString copy = folder + QLatin1Char('/') + table;
        QCOMPARE(contentOf(copy), contentOf(QStringLiteral(QUILLON_SHIPPED_DATA_DIR "/") + table));
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(copy).constData(), &info) == 0);
        // The mask drops the file type bits from st_mode and keeps the permissions with the
        // setuid, setgid and sticky bits, so a stray special bit would fail as well.
        QCOMPARE(int(info.st_mode & 07777), table == QStringLiteral("tblUser.xml") ? 0600 : 0644);
    }
    // A successful call also switches the program folder, which AppPath() gives with a slash at
    // its end.
    QCOMPARE(QString::fromStdString(store::AppPath()), QDir(folder).absolutePath() + QLatin1Char('/'));
}

void TestDataFolder::folderWithTablesIsLeftAsItIs()
{
    QTemporaryDir folder;
    // One table is enough for the folder to count as in use. Its content is not even XML, so the
    // call has to succeed without reading it as a table.
    QFile own(folder.filePath(QStringLiteral("tblStudent.xml")));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("the school's own students");
    own.close();
    QString problem;
    QVERIFY(app::useDataFolder(folder.path(), QStringLiteral(QUILLON_SHIPPED_DATA_DIR), &problem));
    QCOMPARE(contentOf(folder.filePath(QStringLiteral("tblStudent.xml"))),
             QByteArray("the school's own students"));
    // A table missing from a folder in use is reported when it is needed, not replaced.
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("tblClass.xml"))));
}

void TestDataFolder::folderThatCannotBeMadeIsReported()
{
    // A folder below a plain file cannot be made by any user, whereas one refused by permissions
    // alone could still be made by root.
    QTemporaryDir scratch;
    QFile plain(scratch.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Taken before the call, because a failure must leave the program folder as it was.
    const QString before = QString::fromStdString(store::AppPath());
    QString problem;
    QVERIFY(!app::useDataFolder(scratch.filePath(QStringLiteral("plain/Quillon")),
                                QStringLiteral(QUILLON_SHIPPED_DATA_DIR), &problem));
    QVERIFY2(problem.contains(QStringLiteral("无法建立数据文件夹")), qPrintable(problem));
    QCOMPARE(QString::fromStdString(store::AppPath()), before);
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"

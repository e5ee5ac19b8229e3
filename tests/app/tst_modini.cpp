/*
 * Checks reading and writing of single settings in ini files, down to the exact bytes left on
 * disk. The table tests write a file as raw bytes, call ReadIni or WriteIni on it, and compare the
 * returned value or the whole file with the expected one. Keys are looked up in the section
 * [UserDefault], reading returns at most 78 bytes of UTF-8, and writing stores a value whole.
 * Other tests cover writes that must be refused or must fail and leave what was there untouched.
 * The last one leaves out the path and so works on the file in the program folder.
 */
#include "app/modIni.h"
#include "support/GuiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using app::ReadIni;
using app::WriteIni;

namespace {

// The UTF-8 byte order mark. It is a separate constant so it can be put in front of the content in
// both the read and the write tables.
const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The result is never null, not even for an empty text, so it always stands for an existing file.
// It ends at the first NUL byte, so content with a NUL cannot be written this way.
QByteArray bytes(const char* text) { return QByteArray(text); }

QString repeated(const QString& text, int times) { return text.repeated(times); }

// Opens without the Text flag, so line breaks reach the disk as given on every platform; the CRLF
// rows depend on that. Old content is truncated, and a short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The marker keeps a file that cannot be opened from looking like an empty one in a comparison.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestModIni : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void readUnreadableGivesDefault();
    void write_data();
    void write();
    void refusedWriteLeavesFile_data();
    void refusedWriteLeavesFile();
    void failedWriteReturnsFalse();
    void unreadableFileIsNotReplaced();
    void defaultFileInProgramFolder();

private:
    QString scratchFile();
    // Shared by the whole test object and removed with it, so files in it need names that do not
    // collide.
    QTemporaryDir m_dir;
    int m_files = 0;
};

// Hands out settings1.ini, settings2.ini and so on, a new name at each call and without creating
// the file. The rows for a missing file rely on the name never having been used.
QString TestModIni::scratchFile()
{
    return m_dir.filePath(QStringLiteral("settings%1.ini").arg(++m_files));
}

// Each row gives the file's bytes, the key, the default and the value ReadIni must return. Most
// rows use "admin" as the default, so falling back to it is easy to tell from finding "bob".
void TestModIni::read_data()
{
    QTest::addColumn<QByteArray>("content"); // a null array: no file at all
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");

    const QString name = QStringLiteral("UserName");
    const QString admin = QStringLiteral("admin");
    QTest::newRow("missing file") << QByteArray() << name << admin << admin;
    QTest::newRow("missing file, no default") << QByteArray() << name << QString() << QString();
    // QByteArray("") is empty but not null, so this file is created with no bytes, unlike the rows
    // above that have no file at all.
    QTest::newRow("empty file") << QByteArray("") << name << admin << admin;
    QTest::newRow("missing key") << bytes("[UserDefault]\nOther=x\n") << name << admin << admin;
    QTest::newRow("key in another section only")
        << bytes("[Other]\nUserName=bob\n[UserDefault]\nX=1\n") << name << admin << admin;
    QTest::newRow("key before any section") << bytes("UserName=bob\n[UserDefault]\n") << name << admin << admin;
    QTest::newRow("line without equals sign") << bytes("[UserDefault]\nUserName\n") << name << admin << admin;
    // A key that is present with nothing after the equals sign gives the empty text. The default
    // is only for a key that is not found, so a user can store an empty value on purpose.
    QTest::newRow("empty value") << bytes("[UserDefault]\nUserName=\n") << name << admin << QString();
    QTest::newRow("plain value") << bytes("[UserDefault]\nUserName=bob\n") << name << admin << QStringLiteral("bob");
    // Section and key names are matched without regard to case, while the value keeps its own.
    QTest::newRow("names in other case") << bytes("[userDEFAULT]\nUSERNAME=bob\n") << name << admin
                                         << QStringLiteral("bob");
    QTest::newRow("blanks around names and value")
        << bytes("  [ UserDefault ]  \n\t UserName =  bob smith \t\n") << name << admin << QStringLiteral("bob smith");
    // Blanks around a value are dropped, so quotes are the way to keep them; WriteIni adds quotes
    // for the same reason.
    QTest::newRow("double quotes keep spaces")
        << bytes("[UserDefault]\nUserName=\"  bob \"\n") << name << admin << QStringLiteral("  bob ");
    QTest::newRow("single quotes removed") << bytes("[UserDefault]\nUserName='bob'\n") << name << admin
                                           << QStringLiteral("bob");
    // Only the outer pair goes: ""bob"" becomes "bob" with its own quotes left. Stripping all
    // quotes would lose those that belong to the value.
    QTest::newRow("one pair of quotes removed")
        << bytes("[UserDefault]\nUserName=\"\"bob\"\"\n") << name << admin << QStringLiteral("\"bob\"");
    // A quote without a partner at the other end is part of the value.
    QTest::newRow("unmatched quote kept") << bytes("[UserDefault]\nUserName=\"bob\n") << name << admin
                                          << QStringLiteral("\"bob");
    QTest::newRow("comments passed over")
        << bytes("; remembered name\n[UserDefault]\n;UserName=commented\n# UserName=hash\nUserName=bob\n") << name
        << admin << QStringLiteral("bob");
    QTest::newRow("first of two keys") << bytes("[UserDefault]\nUserName=first\nusername=second\n") << name << admin
                                       << QStringLiteral("first");
    // The search ends with the first section of that name. The second one does hold the key, but
    // it is not looked at and the default is returned.
    QTest::newRow("first of two sections")
        << bytes("[UserDefault]\nOther=1\n[UserDefault]\nUserName=second\n") << name << admin << admin;
    QTest::newRow("line breaks CRLF") << bytes("[UserDefault]\r\nUserName=bob\r\n") << name << admin
                                      << QStringLiteral("bob");
    // If the mark were not skipped, the first line would not start with a bracket and the section
    // would not be found.
    QTest::newRow("byte order mark") << Bom + bytes("[UserDefault]\nUserName=bob\n") << name << admin
                                     << QStringLiteral("bob");
    QTest::newRow("no final line break") << bytes("[UserDefault]\nUserName=bob") << name << admin
                                         << QStringLiteral("bob");
    QTest::newRow("Chinese value") << bytes("[UserDefault]\nUserName=张三\n") << name << admin
                                   << QStringLiteral("张三");

    const QString ascii78 = repeated(QStringLiteral("a"), 78);
    QTest::newRow("78 bytes whole") << ("[UserDefault]\nUserName=" + ascii78.toUtf8() + "\n") << name << admin
                                    << ascii78;
    // 79 bytes go in and the last one, "b", is dropped.
    QTest::newRow("79 bytes cut to 78") << ("[UserDefault]\nUserName=" + ascii78.toUtf8() + "b\n") << name
                                        << admin << ascii78;
    // 26 characters of three bytes each are exactly 78 bytes.
    const QString chinese26 = repeated(QStringLiteral("张"), 26);
    QTest::newRow("78 bytes of Chinese whole")
        << ("[UserDefault]\nUserName=" + chinese26.toUtf8() + "\n") << name << admin << chinese26;
    // "a" then 26 three-byte characters: byte 78 falls inside the last one, which goes whole.
    QTest::newRow("cut never splits a character")
        << ("[UserDefault]\nUserName=a" + chinese26.toUtf8() + "\n") << name << admin
        << QStringLiteral("a") + repeated(QStringLiteral("张"), 25);
    // With its quotes the stored value is 80 bytes long. Cutting to 78 before removing them would
    // lose the closing quote and leave the opening one in the result.
    QTest::newRow("cut after quotes are removed")
        << ("[UserDefault]\nUserName=\"" + ascii78.toUtf8() + "\"\n") << name << admin << ascii78;
}

void TestModIni::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);
    const QString path = scratchFile();
    // QVERIFY returns from the test on failure, so a file that could not be prepared does not go
    // on to a misleading comparison.
    if (!content.isNull())
        QVERIFY(writeFile(path, content));
    const QString value = ReadIni(key, defaultValue, path);
    QCOMPARE(value, expected);
    // The limit counts UTF-8 bytes rather than characters, and it is checked for every row,
    // including those that return the default.
    QVERIFY(value.toUtf8().size() <= 78);
}

void TestModIni::readUnreadableGivesDefault()
{
    // A folder where the file should be cannot be read as a settings file.
    const QString path = m_dir.filePath(QStringLiteral("folder.ini"));
    // The path exists but opening it for reading fails, which must give the default just as a
    // missing file does.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.ini")));
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin"), path), QStringLiteral("admin"));
}

// Each row gives the file before the call, the new value for UserName and the exact bytes
// afterwards. Everything apart from the one setting must come through unchanged.
void TestModIni::write_data()
{
    QTest::addColumn<QByteArray>("before"); // a null array: no file yet
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QString bob = QStringLiteral("bob");
    QTest::newRow("creates the file") << QByteArray() << bob << bytes("[UserDefault]\nUserName=bob\n");
    QTest::newRow("empty file") << QByteArray("") << bob << bytes("[UserDefault]\nUserName=bob\n");
    // The new section goes after everything else, so existing comments and blank lines keep their
    // places.
    QTest::newRow("section added at the end")
        << bytes("; settings\n[Other]\nA=1\n\n; last\n") << bob
        << bytes("; settings\n[Other]\nA=1\n\n; last\n[UserDefault]\nUserName=bob\n");
    // The last line first gets its missing line break; otherwise the header would be joined to it
    // as "A=1[UserDefault]".
    QTest::newRow("section added after a last line without break")
        << bytes("[Other]\nA=1") << bob << bytes("[Other]\nA=1\n[UserDefault]\nUserName=bob\n");
    // The key goes after the section's last line with content and before the blank line, so that
    // line still separates the two sections. The UserName under [Next] belongs to another section
    // and must not be touched.
    QTest::newRow("key added to its section before the next one")
        << bytes("[UserDefault]\nOther=x\n\n[Next]\nUserName=not this\n") << bob
        << bytes("[UserDefault]\nOther=x\nUserName=bob\n\n[Next]\nUserName=not this\n");
    QTest::newRow("key added after a last line without break")
        << bytes("[UserDefault]\nOther=x") << bob << bytes("[UserDefault]\nOther=x\nUserName=bob\n");
    QTest::newRow("commented key is not the key")
        << bytes("[UserDefault]\n;UserName=old\n") << bob << bytes("[UserDefault]\n;UserName=old\nUserName=bob\n");
    // Only the value is replaced. The section and key keep their lower case and the spaces around
    // the equals sign, while the blank after the old value goes with it.
    QTest::newRow("value replaced in place, spelling and spacing kept")
        << bytes("; c\n[userdefault]\nusername = old one \nOther=x\n[Z]\nUserName=z\n") << bob
        << bytes("; c\n[userdefault]\nusername = bob\nOther=x\n[Z]\nUserName=z\n");
    // Reading takes the first of two equal keys, so replacing the first is what makes the new
    // value visible.
    QTest::newRow("only the first of two keys replaced")
        << bytes("[UserDefault]\nUserName=1\nUserName=2\n") << bob << bytes("[UserDefault]\nUserName=bob\nUserName=2\n");
    QTest::newRow("CRLF kept when replacing") << bytes("[UserDefault]\r\nUserName=old\r\n[X]\r\nY=1\r\n") << bob
                                              << bytes("[UserDefault]\r\nUserName=bob\r\n[X]\r\nY=1\r\n");
    // New lines follow the line breaks the file already uses; a file that is new or empty gets
    // plain line feeds.
    QTest::newRow("CRLF used for new lines") << bytes("[X]\r\nY=1\r\n") << bob
                                             << bytes("[X]\r\nY=1\r\n[UserDefault]\r\nUserName=bob\r\n");
    QTest::newRow("byte order mark kept") << Bom + bytes("[UserDefault]\nUserName=old\n") << bob
                                          << Bom + bytes("[UserDefault]\nUserName=bob\n");
    // The bytes ff fe are not valid UTF-8. Decoding the whole file to text and encoding it again
    // would turn them into replacement characters, so unrelated lines have to be carried over as
    // bytes.
    QTest::newRow("bytes that are not UTF-8 kept")
        << bytes("[Other]\nA=\xff\xfe\n") << bob << bytes("[Other]\nA=\xff\xfe\n[UserDefault]\nUserName=bob\n");
    QTest::newRow("empty value") << bytes("[UserDefault]\nUserName=old\n") << QString()
                                 << bytes("[UserDefault]\nUserName=\n");
    // Without the quotes, reading would trim the value to "bob".
    QTest::newRow("surrounding spaces quoted") << QByteArray() << QStringLiteral("  bob ")
                                               << bytes("[UserDefault]\nUserName=\"  bob \"\n");
    QTest::newRow("inner spaces as they are") << QByteArray() << QStringLiteral("bob smith")
                                              << bytes("[UserDefault]\nUserName=bob smith\n");
    // Reading removes one pair of quotes, so a value that has its own pair is wrapped in a second
    // one to come back complete.
    QTest::newRow("a value in its own quotes") << QByteArray() << QStringLiteral("\"bob\"")
                                               << bytes("[UserDefault]\nUserName=\"\"bob\"\"\n");
    QTest::newRow("a lone quote as it is") << QByteArray() << QStringLiteral("o'neil")
                                           << bytes("[UserDefault]\nUserName=o'neil\n");
    // 40 characters of three bytes each make 120 bytes, well over what reading returns. The file
    // must still hold all of them.
    const QString longName = repeated(QStringLiteral("张三"), 20);
    QTest::newRow("long value stored whole")
        << QByteArray() << longName << ("[UserDefault]\nUserName=" + longName.toUtf8() + "\n");
}

void TestModIni::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    // A folder for this row alone, because the listing below must contain exactly one file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("UserDefault.ini"));
    if (!before.isNull())
        QVERIFY(writeFile(path, before));

    QVERIFY(WriteIni(QStringLiteral("UserName"), value, path));
    QCOMPARE(readFile(path), after);
    // Nothing but the settings file is left in its folder (no temporary file).
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("UserDefault.ini")});

    // Works out what a read may return: whole characters are dropped from the end until at most 78
    // bytes remain. For the 120-byte name that takes 14 steps, from 40 characters to 26.
    QString expected = value;
    while (expected.toUtf8().size() > 78)
        expected.chop(1);
    // The default is a text that no row stores, so a value that was written but not found cannot
    // go unnoticed, even when the value is empty.
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("<absent>"), path), expected);
}

void TestModIni::refusedWriteLeavesFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Written as it stands, this value would end its line and add a section and a key of its own
    // to the file.
    QTest::newRow("line feed in value") << QStringLiteral("UserName") << QStringLiteral("bob\n[Evil]\nX=1");
    QTest::newRow("carriage return in value") << QStringLiteral("UserName") << QStringLiteral("bob\rX=1");
    // A reader splits a line at the equals sign, so this key would come back as "User" with the
    // value "Name=bob".
    QTest::newRow("equals sign in key") << QStringLiteral("User=Name") << QStringLiteral("bob");
    // A line starting with a bracket reads as a section header.
    QTest::newRow("section as key") << QStringLiteral("[UserDefault]") << QStringLiteral("bob");
    QTest::newRow("empty key") << QString() << QStringLiteral("bob");
}

void TestModIni::refusedWriteLeavesFile()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString path = scratchFile();
    const QByteArray before = bytes("[UserDefault]\nUserName=old\n");
    QVERIFY(writeFile(path, before));
    // A refusal must be reported and must happen before the file is changed, so both the return
    // value and the bytes are checked.
    QVERIFY(!WriteIni(key, value, path));
    QCOMPARE(readFile(path), before);
}

void TestModIni::failedWriteReturnsFalse()
{
    // A folder that is a plain file: nothing can be created below it, even as root.
    const QString plain = m_dir.filePath(QStringLiteral("plain"));
    QVERIFY(writeFile(plain, "keep"));
    QVERIFY(!WriteIni(QStringLiteral("UserName"), QStringLiteral("bob"), plain + QStringLiteral("/UserDefault.ini")));
    QCOMPARE(readFile(plain), QByteArray("keep"));
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin"), plain + QStringLiteral("/UserDefault.ini")),
             QStringLiteral("admin"));

    // A folder standing where the file should be is not replaced.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("UserDefault.ini"));
    // The inner folder makes the obstacle non-empty and lets the last check show that its contents
    // survived.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("UserDefault.ini/inside")));
    QVERIFY(!WriteIni(QStringLiteral("UserName"), QStringLiteral("bob"), path));
    QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
}

void TestModIni::unreadableFileIsNotReplaced()
{
    // Root can read files whatever their permissions say, so the case cannot be set up for that
    // user.
    if (::geteuid() == 0)
        QSKIP("file permissions do not stop root");
    const QString path = scratchFile();
    const QByteArray before = bytes("[Other]\nKeep=me\n");
    QVERIFY(writeFile(path, before));
    // The file can be written but not read. A write that took it for empty would succeed and lose
    // the [Other] section.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    QCOMPARE(ReadIni(QStringLiteral("Keep"), QStringLiteral("default"), path), QStringLiteral("default"));
    QVERIFY(!WriteIni(QStringLiteral("UserName"), QStringLiteral("bob"), path));
    // Reading has to be allowed again first, or readFile() would return its marker instead of the
    // content.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readFile(path), before);
}

void TestModIni::defaultFileInProgramFolder()
{
    // Must exist before the calls below and outlive them, since the calls without a path look for
    // UserDefault.ini in this folder.
    testsupport::ProgramFolder folder;
    const QString path = folder.file(QStringLiteral("UserDefault.ini"));
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
    // The spaces around the name also take the quoting through the default path: it is stored
    // quoted and read back unquoted.
    QVERIFY(WriteIni(QStringLiteral("UserName"), QStringLiteral(" 张三 ")));
    QCOMPARE(readFile(path), bytes("[UserDefault]\nUserName=\" 张三 \"\n"));
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral(" 张三 "));
    // Leaving out the default as well gives an empty text for a key that is not there.
    QCOMPARE(ReadIni(QStringLiteral("Missing")), QString());
}

QTEST_GUILESS_MAIN(TestModIni)
#include "tst_modini.moc"

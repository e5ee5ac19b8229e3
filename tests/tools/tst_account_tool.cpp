// The table tool's account recovery run as a process over a copy of the shipped user table:
// passwd and adduser with the password through a pipe and at a terminal (a pseudo-terminal),
// the account rules, and the refused commands that leave the file as it was.

#include "support/StoreTestSupport.h"
#include "support/TableTool.h"

#include "accounts/PasswordHashing.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <optional>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::runTool;
using testsupport::ToolOutput;

// One row of the user table. The password is the column's text as stored, so it is compared
// through verifyPassword and not with what was typed.
struct Account {
    qint64 id = 0;
    std::string name;
    std::string password;
    qint64 userId = 0;
    qint64 level = 0;
};

// Reads the file afresh on each call, so it sees what the tool's process has just written. The
// accounts keep the order of the rows, which adduserAddsAnAccount relies on when it takes the last
// one as the new one.
std::vector<Account> accountsIn(const QString& path)
{
    store::Recordset users(store::readTableFile(path.toStdString()));
    std::vector<Account> accounts;
    for (users.moveFirst(); !users.atEnd(); users.moveNext()) {
        accounts.push_back({users.field("id").asInteger(), users.field("UserName").asText(),
                            users.field("Password").asText(), users.field("UserID").asInteger(),
                            users.field("UserLevel").asInteger()});
    }
    return accounts;
}

// Matches the name exactly, letter case and spaces included, and takes the first hit. Tests that
// call value() on the result throw when the account is missing.
std::optional<Account> accountNamed(const QString& path, const std::string& name)
{
    for (const Account& account : accountsIn(path))
        if (account.name == name)
            return account;
    return std::nullopt;
}

} // namespace

class tst_AccountTool : public QObject {
    Q_OBJECT

private slots:
    void init();

    void passwdSetsANewPassword_data();
    void passwdSetsANewPassword();
    void adduserAddsAnAccount_data();
    void adduserAddsAnAccount();
    void refusedCommandsLeaveTheFileUnchanged_data();
    void refusedCommandsLeaveTheFileUnchanged();
    void terminalAsksTwiceWithoutEcho_data();
    void terminalAsksTwiceWithoutEcho();

private:
    QString usersFile() const { return m_dir->filePath(QStringLiteral("tblUser.xml")); }

    // Replaced by init before each data row, which also deletes the folder of the row before, so
    // no row sees another's changes.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_AccountTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::copy(testsupport::shippedTablePath(QStringLiteral("tblUser")), usersFile()));
    // The copy takes over the permissions of the shipped file, which may be read-only; the tests
    // need a table that its owner can write.
    QFile::setPermissions(usersFile(), QFile::ReadOwner | QFile::WriteOwner);
}

void tst_AccountTool::passwdSetsANewPassword_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("input");

    // All rows must end in the same password, "Neu-Geheim 1". The space in it shows that only the
    // line end is cut off, not everything after the first word.
    QTest::newRow("line end LF") << "admin" << QByteArray("Neu-Geheim 1\n");
    QTest::newRow("line end CR LF") << "admin" << QByteArray("Neu-Geheim 1\r\n");
    QTest::newRow("no line end") << "admin" << QByteArray("Neu-Geheim 1");
    QTest::newRow("only the first line counts") << "admin" << QByteArray("Neu-Geheim 1\nsecond line\n");
    QTest::newRow("name with surrounding spaces") << "  admin " << QByteArray("Neu-Geheim 1\n");
}

void tst_AccountTool::passwdSetsANewPassword()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, input);
    // Taken before the run, together with the file's bytes, because the tool replaces the file and
    // the checks below compare the new row and the backup with these.
    const Account before = accountNamed(usersFile(), "admin").value();
    const QByteArray fileBefore = testsupport::readAll(usersFile());

    const ToolOutput run = runTool({QStringLiteral("passwd"), usersFile(), name}, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());

    const Account after = accountNamed(usersFile(), "admin").value();
    QVERIFY(accounts::isHashedPassword(after.password));
    QVERIFY(accounts::verifyPassword("Neu-Geheim 1", after.password));
    QVERIFY(!accounts::verifyPassword("admin", after.password)); // the shipped password is gone
    // The new password must not appear in clear text within the stored value either.
    QVERIFY(after.password.find("Neu-Geheim") == std::string::npos);
    QCOMPARE(after.id, before.id);
    QCOMPARE(after.userId, before.userId);
    QCOMPARE(after.level, before.level);
    // Committed: the old password is not kept in the file as the row's original value.
    const store::Table table = store::readTableFile(usersFile().toStdString());
    QVERIFY(!table.hasPendingChanges());
    QVERIFY(!testsupport::readAll(usersFile()).contains(QByteArray::fromStdString(before.password)));
    // A save like the program's: the replaced table is kept among the folder's backups.
    const QDir backups(m_dir->filePath(QStringLiteral("backup")));
    const QStringList kept = backups.entryList(QDir::Files);
    QCOMPARE(kept.size(), 1);
    // The backup must match the old file byte for byte, not just hold the same rows.
    QCOMPARE(testsupport::readAll(backups.filePath(kept.first())), fileBefore);
}

void tst_AccountTool::adduserAddsAnAccount_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("level");

    QTest::newRow("super administrator") << "rescue"
                                         << "1";
    QTest::newRow("administrator, Chinese name") << "李老师"
                                                 << "2";
    // The name is stored with its spaces, although the check for a name already taken ignores
    // them: " admin " is refused in refusedCommandsLeaveTheFileUnchanged.
    QTest::newRow("ordinary user, name kept as typed") << " spaced "
                                                       << "3";
    // Accepted beside the shipped "admin", so names that differ in letter case are different
    // accounts.
    QTest::newRow("differs only in letter case") << "Admin"
                                                 << "1";
}

void tst_AccountTool::adduserAddsAnAccount()
{
    QFETCH(QString, name);
    QFETCH(QString, level);
    const std::vector<Account> before = accountsIn(usersFile());

    const ToolOutput run = runTool({QStringLiteral("adduser"), usersFile(), name, level}, "Pass word 2\n");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());

    const std::vector<Account> after = accountsIn(usersFile());
    QCOMPARE(after.size(), before.size() + 1);
    const Account& added = after.back();
    // The new row goes to the end with the id after that of the last row; this matches the highest
    // id plus one as long as the table's last row holds the highest.
    QCOMPARE(added.id, before.back().id + 1);
    QCOMPARE(QString::fromStdString(added.name), name);
    QCOMPARE(added.level, level.toLongLong());
    // The tool fills UserID with the level, so level 3 gives UserID 3.
    QCOMPARE(added.userId, added.level);
    QVERIFY(accounts::verifyPassword("Pass word 2", added.password));
    // The first part alone must fail, which proves that the text after the inner space counts.
    QVERIFY(!accounts::verifyPassword("Pass word", added.password));
    QCOMPARE(after.front().password, before.front().password);
}

void tst_AccountTool::refusedCommandsLeaveTheFileUnchanged_data()
{
    // FILE, CLASSES and MISSING are replaced by real paths in the test function, because the
    // temporary folder differs for each row. Exit code 1 means the command was understood and
    // refused, 2 that its arguments were wrong.
    QTest::addColumn<QStringList>("arguments"); // FILE stands for the user table
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");

    // The test function searches the error output for "Sesam", so a replacement for this password
    // has to keep that text or change the search with it.
    const QByteArray secret = "Sesam-7\n";
    const QString file = QStringLiteral("FILE");
    auto adduser = [&](const QString& name, const QString& level) {
        return QStringList{QStringLiteral("adduser"), file, name, level};
    };

    QTest::newRow("unknown account") << QStringList{"passwd", file, "nobody"} << secret << 1
                                     << "no account is named 'nobody'";
    QTest::newRow("name taken once trimmed")
        << adduser(" admin ", "1") << secret << 1 << "an account named ' admin ' exists already";
    QTest::newRow("blank name") << adduser("   ", "2") << secret << 1 << "the account name is empty";
    QTest::newRow("name with a control character")
        << adduser("a\tb", "2") << secret << 1 << "control character";
    QTest::newRow("name longer than the column") << adduser(QString(51, QLatin1Char('n')), "2") << secret << 1
                                                 << "longer than the UserName column holds";
    // The level stays text so that near misses reach the tool: 0 and 4 lie just outside the levels
    // 1 to 3, while "+1", " 1" and "1.5" would pass a lenient number parser.
    for (const char* level : {"0", "4", "x", "1.5", "", "+1", " 1", "-1"})
        QTest::newRow(qPrintable(QStringLiteral("level '%1'").arg(QLatin1String(level))))
            << adduser("rescue", QLatin1String(level)) << secret << 1 << "LEVEL must be 1";
    QTest::newRow("empty password") << adduser("rescue", "1") << QByteArray("\n") << 1
                                    << "the password is empty";
    QTest::newRow("no input") << adduser("rescue", "1") << QByteArray() << 1
                              << "no password on standard input";
    // 1025 bytes is one more than the limit in the message; the line end is added separately and
    // does not count.
    QTest::newRow("password too long") << QStringList{"passwd", file, "admin"} << QByteArray(1025, 'p') + '\n'
                                       << 1 << "longer than 1024 bytes";
    QTest::newRow("control character in the password")
        << QStringList{"passwd", file, "admin"} << QByteArray("Ses\x01am\n") << 1 << "control character";
    // The bytes FF and FE never occur in UTF-8, so this cannot be taken for valid text in another
    // script.
    QTest::newRow("password not UTF-8")
        << QStringList{"passwd", file, "admin"} << QByteArray("Ses\xff\xfe\n") << 1 << "not UTF-8 text";
    QTest::newRow("password on the command line")
        << QStringList{"passwd", file, "admin", "Sesam-7"} << QByteArray() << 2 << "read from standard input";
    QTest::newRow("adduser with a password argument")
        << QStringList{"adduser", file, "rescue", "1", "Sesam-7"} << QByteArray() << 2
        << "read from standard input";
    // CLASSES is a well-formed table, so the refusal has to come from its columns or name and not
    // from a failed read.
    QTest::newRow("not a user table")
        << QStringList{"passwd", "CLASSES", "admin"} << secret << 1 << "not a user table";
    QTest::newRow("missing file") << QStringList{"passwd", "MISSING", "admin"} << secret << 1 << "MISSING";
}

void tst_AccountTool::refusedCommandsLeaveTheFileUnchanged()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    const QString classes = m_dir->filePath(QStringLiteral("tblClass.xml"));
    QVERIFY(QFile::copy(testsupport::shippedTablePath(QStringLiteral("tblClass")), classes));
    const QString missing = m_dir->filePath(QStringLiteral("MISSING.xml"));
    // Taken by reference, so the placeholders are replaced in the list that goes to the tool.
    for (QString& argument : arguments) {
        if (argument == QLatin1String("FILE"))
            argument = usersFile();
        else if (argument == QLatin1String("CLASSES"))
            argument = classes;
        else if (argument == QLatin1String("MISSING"))
            argument = missing;
    }
    const QByteArray usersBefore = testsupport::readAll(usersFile());
    const QByteArray classesBefore = testsupport::readAll(classes);

    const ToolOutput run = runTool(arguments, input);
    QCOMPARE(run.exitCode, exitCode);
    // The replace puts the real path into the expected text, so the row for the missing file
    // checks that the message names that file; the other rows have no MISSING in them and stay as
    // they are.
    QVERIFY2(QString::fromUtf8(run.err).contains(said.replace(QLatin1String("MISSING"), missing)),
             run.err.constData());
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(testsupport::readAll(usersFile()), usersBefore);
    QCOMPARE(testsupport::readAll(classes), classesBefore);
    QVERIFY(!QFile::exists(missing));
    // The two are tblUser.xml from init and the tblClass.xml copied above, so the number must
    // change when this test sets up another file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2); // no temporary file left behind
    // A refusal never repeats the password.
    QVERIFY(!run.err.contains("Sesam"));
}

namespace {

// The exit code stays -1 when no terminal could be opened or the tool was ended by a signal, so it
// matches no code a test expects.
struct TerminalRun {
    int exitCode = -1;
    QByteArray screen; // everything the tool wrote to the terminal
};

// Runs the tool with a pseudo-terminal as its standard input, output and error, and answers
// each prompt with the next line once the prompt is on the screen (the echo is off by then).
TerminalRun runAtTerminal(const QStringList& arguments, const QList<QByteArray>& answers)
{
    TerminalRun run;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return run;
    QList<QByteArray> argumentBytes;
    argumentBytes.append(QByteArray(QUILLON_TABLES_TOOL));
    for (const QString& argument : arguments)
        argumentBytes.append(argument.toUtf8());
    // These pointers lead into argumentBytes, which must not change or go away before execv. Both
    // lists are built before the fork so that the child has nothing to allocate.
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // The order matters: only the leader of a new session without a terminal can take one as
        // its controlling terminal, which is what the ioctl does. The three standard streams are
        // then pointed at the same terminal.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(master);
        close(slave);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and buffered output
        // that the child copied from the test process; 127 is the shell's code for a command that
        // could not be run.
        _exit(127);
    }
    // The parent must give up its copy of the slave end, or reading the master would not report
    // the end of the tool and the last readUntil would wait for the deadline.
    close(slave);

    // One limit for the whole dialogue, not 30 seconds for each prompt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reads what the tool writes until `wanted` has appeared (or, with none, until it ends).
    auto readUntil = [&](const QByteArray& wanted) {
        while (std::chrono::steady_clock::now() < deadline) {
            // Looks through everything received so far, so a prompt that came in with an earlier
            // read counts at once. For the same reason each prompt needs its own text.
            if (!wanted.isEmpty() && run.screen.contains(wanted))
                return true;
            // Waits at most 100 ms at a time, so the deadline is checked even when the tool writes
            // nothing.
            pollfd poller{master, POLLIN, 0};
            if (poll(&poller, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                return wanted.isEmpty(); // EIO: the tool has closed the terminal
            run.screen.append(buffer, n);
        }
        return false;
    };
    const QList<QByteArray> prompts = {"New password for ", "Retype the new password: "};
    for (qsizetype i = 0; i < answers.size(); ++i) {
        if (!readUntil(prompts.value(i)))
            break;
        const QByteArray line = answers[i] + '\n';
        if (write(master, line.constData(), size_t(line.size())) != line.size())
            break;
    }
    // Reads on until the tool ends, which collects its last message and keeps it from blocking on
    // a full terminal buffer.
    readUntil(QByteArray());
    // Closing the master hangs up the terminal. A tool still running after the deadline gets
    // SIGHUP as the session's leader, which normally ends it and lets waitpid return.
    close(master);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace

void tst_AccountTool::terminalAsksTwiceWithoutEcho_data()
{
    QTest::addColumn<QStringList>("arguments"); // after FILE: the command's own arguments
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("passwd, same twice")
        << QStringList{"passwd", "admin"} << QByteArray("Term-Pass 9") << QByteArray("Term-Pass 9") << true;
    QTest::newRow("passwd, differing")
        << QStringList{"passwd", "admin"} << QByteArray("Term-Pass 9") << QByteArray("Term-Pass 8") << false;
    QTest::newRow("adduser, same twice") << QStringList{"adduser", "rescue", "1"} << QByteArray("Term-Pass 9")
                                         << QByteArray("Term-Pass 9") << true;
    // The two differ in letter case alone, so the tool has to compare them exactly.
    QTest::newRow("adduser, differing") << QStringList{"adduser", "rescue", "1"} << QByteArray("Term-Pass 9")
                                        << QByteArray("term-pass 9") << false;
}

void tst_AccountTool::terminalAsksTwiceWithoutEcho()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, accepted);
    // The file goes right after the command: {"passwd", "admin"} becomes {"passwd", file,
    // "admin"}. The account name is then at index 2 for both commands.
    arguments.insert(1, usersFile());
    const QByteArray before = testsupport::readAll(usersFile());
    const std::string name = arguments.at(2).toStdString();

    const TerminalRun run = runAtTerminal(arguments, {first, second});
    QVERIFY2(run.screen.contains("New password for " + QByteArray::fromStdString(name) + ": "), run.screen);
    QVERIFY2(run.screen.contains("Retype the new password: "), run.screen);
    // Neither entry is echoed.
    QVERIFY2(!run.screen.contains("Term-Pass") && !run.screen.contains("term-pass"), run.screen);
    // A mismatch must end with code 1 and leave every byte of the table as it was; the checks
    // after this block hold for accepted entries only.
    if (!accepted) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.screen.contains("the two passwords differ"), run.screen);
        QCOMPARE(testsupport::readAll(usersFile()), before);
        return;
    }
    QCOMPARE(run.exitCode, 0);
    const std::optional<Account> account = accountNamed(usersFile(), name);
    QVERIFY(account);
    QVERIFY(accounts::verifyPassword(first.toStdString(), account->password));
}

// Runs without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(tst_AccountTool)
#include "tst_account_tool.moc"

// The program's command line, run as the built executable: --version and --help answer on
// standard output without a display, an argument it does not know gets the usage on standard
// error and status 2, and a bad --data folder is told on standard error as well as in the
// message box. No line that ends at the command line touches the folder --data names.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "app/CommandLine.h"
#include "support/MessageRecorder.h"

namespace {

const QString Version = QStringLiteral("Quillon " QUILLON_PROJECT_VERSION "\n");
const QString MissingFolder = QStringLiteral("选项 --data 后面需要数据文件夹的路径。");

// "@DIR@" in an argument stands for a folder of the test's own.
QStringList withFolder(QStringList arguments, const QString& folder)
{
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("@DIR@"), folder);
    return arguments;
}

QString decoded(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes);
}

void checkIsUsage(const QString& text)
{
    for (const char* line : {"用法：quillon [选项]", "  --data DIR, --data=DIR  ", "  --db URL, --db=URL  ",
                             "  --version  ", "  --help  "})
        QVERIFY2(text.contains(QString::fromUtf8(line)), qPrintable(text));
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void init();

    void answeredWithoutADisplay_data();
    void answeredWithoutADisplay();
    void badDataFolderIsToldOnStandardError_data();
    void badDataFolderIsToldOnStandardError();
    void startupProblemIsShownInABox();

private:
    void start(QProcess& program, const QStringList& arguments, bool withDisplay);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCommandLine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// withDisplay false: the X platform with no X server to reach, where a QApplication cannot
// be made at all.
void TestCommandLine::start(QProcess& program, const QStringList& arguments, bool withDisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       withDisplay ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(m_dir->path());
    program.start(QStringLiteral(QUILLON_PROGRAM),
                  withFolder(arguments, m_dir->filePath(QStringLiteral("data"))));
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
}

void TestCommandLine::answeredWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("output"); // standard output exactly; "usage": the usage
    QTest::addColumn<QString>("error");  // a text standard error starts with; empty: nothing

    const QString usage = QStringLiteral("usage");
    QTest::newRow("--version") << QStringList{"--version"} << 0 << Version << QString();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
    QTest::newRow("first of --version and --help")
        << QStringList{"--version", "--help"} << 0 << Version << QString();
    // The desktop launcher puts its --data folder before the user's own arguments.
    QTest::newRow("--data DIR --version")
        << QStringList{"--data", "@DIR@", "--version"} << 0 << Version << QString();
    QTest::newRow("--data=DIR --help") << QStringList{"--data=@DIR@", "--help"} << 0 << usage << QString();
    QTest::newRow("--version before a --data without a folder")
        << QStringList{"--version", "--data"} << 0 << Version << QString();
    QTest::newRow("Qt's own options pass")
        << QStringList{"-style", "Fusion", "--reverse", "-style=Fusion", "--version"} << 0 << Version
        << QString();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QString()
                                    << QStringLiteral("quillon: 无法识别的选项 --bogus。\n\n用法：");
    QTest::newRow("mistyped --version") << QStringList{"--versoin"} << 2 << QString()
                                        << QStringLiteral("quillon: 无法识别的选项 --versoin。\n\n用法：");
    QTest::newRow("unknown option after --version")
        << QStringList{"--version", "-x"} << 2 << QString() << QStringLiteral("quillon: 无法识别的选项 -x。");
    QTest::newRow("unknown option after --data DIR")
        << QStringList{"--data", "@DIR@", "--bogus"} << 2 << QString()
        << QStringLiteral("quillon: 无法识别的选项 --bogus。");
    QTest::newRow("--db URL --version")
        << QStringList{"--db", "postgresql://clerk@db/school", "--version"} << 0 << Version << QString();
    QTest::newRow("--db without an address")
        << QStringList{"--db"} << 2 << QString()
        << QStringLiteral("quillon: 选项 --db 后面需要数据库地址(postgresql://用户@主机/数据库)。\n\n用法：");
    QTest::newRow("argument that is no option")
        << QStringList{"notes.txt"} << 2 << QString()
        << QStringLiteral("quillon: 多余的参数 notes.txt。\n\n用法：");
}

void TestCommandLine::answeredWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitStatus);
    QFETCH(QString, output);
    QFETCH(QString, error);
    QProcess program;
    start(program, arguments, false);
    QVERIFY(program.waitForFinished(30000));
    const QString out = decoded(program.readAllStandardOutput());
    const QString err = decoded(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == exitStatus, qPrintable(err));
    if (output == QLatin1String("usage"))
        checkIsUsage(out);
    else
        QCOMPARE(out, output);
    if (error.isEmpty()) {
        QCOMPARE(err, QString());
    } else {
        QVERIFY2(err.startsWith(error), qPrintable(err));
        checkIsUsage(err);
    }
    // Neither made nor filled: the run never got as far as its data folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestCommandLine::badDataFolderIsToldOnStandardError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("--data without a folder") << QStringList{"--data"} << MissingFolder;
    QTest::newRow("--data= without a folder") << QStringList{"--data="} << MissingFolder;
    // @DIR@ is made a plain file below, so no folder can be made inside it.
    // The password is refused, and never repeated: the message names ~/.pgpass instead.
    QTest::newRow("--db with a password")
        << QStringList{"--db", "postgresql://clerk:s3cr3t@db/school"}
        << QStringLiteral("数据库地址中不能包含密码,请把密码写在 ~/.pgpass 中,或使用服务器自身的身份验证。");
    QTest::newRow("folder that cannot be made")
        << QStringList{"--data", "@DIR@/tables"} << QStringLiteral("无法建立数据文件夹 ");
}

// The run then waits at its message box (there is no one to answer it here), so the test
// ends it once standard error has told the problem.
void TestCommandLine::badDataFolderIsToldOnStandardError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFile blocker(m_dir->filePath(QStringLiteral("data")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess program;
    const auto end = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(30000);
    });
    start(program, arguments, true);
    // Qt may say things of its own on standard error as it starts: look for our line.
    const QString told = QStringLiteral("\nquillon: ") + error;
    QString err = QStringLiteral("\n");
    QTRY_VERIFY2_WITH_TIMEOUT((err += decoded(program.readAllStandardError())).contains(told),
                              qPrintable(err), 20000);
    QVERIFY(!err.contains(QStringLiteral("s3cr3t")));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

void TestCommandLine::startupProblemIsShownInABox()
{
    testsupport::MessageRecorder messages;
    app::reportStartupProblem(MissingFolder);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.prompt(0), MissingFolder);
    QCOMPARE(messages.style(0), int(app::MsgInformation));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"

// The tests' own PostgreSQL server (tests/support/PostgresServer) goes down with the process
// that started it: a process that owns one (this program, run with --own-a-server) is killed
// outright, and its server must stop by itself, as it does after a test or bench that crashed.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include "database/PgConnection.h"
#include "store/StoreError.h"
#include "support/PostgresServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/types.h>

namespace {

const char* const OwnAServer = "--own-a-server";

// The owner: starts a server, says where it is (its folder, then its address) and waits to be
// killed.
int ownAServer()
{
    testsupport::PostgresServer server;
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.problem()));
        return 1;
    }
    std::printf("%s\n%s\n", qPrintable(server.folder()), server.databaseUrl("postgres").c_str());
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}

bool serverAnswers(const std::string& url)
{
    try {
        database::PgConnection connection(url);
        connection.exec("SELECT 1");
        return true;
    } catch (const database::StatementError&) {
        return false;
    }
}

// The server's process id as it wrote it into its data folder; 0 when it has removed the file
// (as it does when it has shut down).
pid_t serverProcess(const QString& folder)
{
    QFile pidFile(folder + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(pidFile.readLine().trimmed().toLong());
}

} // namespace

class tst_PostgresServer : public QObject {
    Q_OBJECT

private slots:
    void serverStopsWhenItsOwnerIsKilled();
};

void tst_PostgresServer::serverStopsWhenItsOwnerIsKilled()
{
    QString folder;
    // Whatever the outcome: a server left running is stopped here, and the folder of the killed
    // owner (which nothing else removes) goes.
    struct Cleanup {
        const QString& folder;
        ~Cleanup()
        {
            if (folder.isEmpty())
                return;
            if (const pid_t left = serverProcess(folder); left > 0)
                ::kill(left, SIGQUIT);
            QDir(folder).removeRecursively();
        }
    } cleanup{folder};
    QProcess owner;
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(OwnAServer)});
    QVERIFY2(owner.waitForStarted(), qPrintable(owner.errorString()));
    std::string url;
    while (url.empty() && owner.state() == QProcess::Running) {
        if (!owner.canReadLine() && !owner.waitForReadyRead(60000))
            break;
        while (owner.canReadLine()) {
            const QString line = QString::fromLocal8Bit(owner.readLine()).trimmed();
            if (folder.isEmpty())
                folder = line;
            else
                url = line.toStdString();
        }
    }
    QVERIFY2(!url.empty(), "the owner started no server");
    QVERIFY(serverAnswers(url));
    const pid_t server = serverProcess(folder);
    QVERIFY(server > 0);

    ::kill(pid_t(owner.processId()), SIGKILL); // no destructor runs, no handler
    QVERIFY(owner.waitForFinished(10000));

    // Shut down, not only no longer listening: the server removes its pid file last.
    QTRY_VERIFY_WITH_TIMEOUT(!serverAnswers(url) && serverProcess(folder) == 0, 30000);
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], OwnAServer) == 0)
        return ownAServer();
    if (const QString reason = testsupport::PostgresServer::missingProgramsReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "SKIP: %s\n", qPrintable(reason));
        return 77;
    }
    tst_PostgresServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_postgresserver.moc"

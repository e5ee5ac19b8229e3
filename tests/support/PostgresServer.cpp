/*
 * Runs a throwaway PostgreSQL cluster as a child process and talks to it over a Unix socket in its
 * temporary folder. start() makes the folder, settles which user the server runs as, runs initdb
 * and appends the settings, then leaves the launch to restart(), which also serves after stop().
 * Both initdb and the server go through prepare(), which needs the folder and the user ids set
 * first. Failures are reported as false or an empty name, with the reason in m_problem, or in
 * m_skipReason when programs are missing.
 */
#include "support/PostgresServer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <QThread>

#include <algorithm>
#include <csignal>

#include <libpq-fe.h>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

const QString ServerUser = QStringLiteral("quillon");

// The newest installed server's programs: /usr/lib/postgresql/<version>/bin on Debian.
QString findBinaries()
{
    // A folder given by the environment wins over the search and is returned unchecked; the
    // constructor then looks for postgres in it.
    if (const QByteArray given = qgetenv("QUILLON_PG_BINDIR"); !given.isEmpty())
        return QString::fromLocal8Bit(given);
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text "9" would come before "16"; a name that is no number
    // counts as 0 and goes last.
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    // A version folder without an executable initdb is passed over, so an older complete
    // installation can still be found.
    for (const QString& version : found) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable())
            return bin;
    }
    return QString();
}

} // namespace

PostgresServer::PostgresServer() : m_binaries(findBinaries())
{
    if (m_binaries.isEmpty() || !QFileInfo(binary(QStringLiteral("postgres"))).isExecutable())
        m_skipReason =
            QStringLiteral("the PostgreSQL server's programs (initdb, postgres) are not installed; "
                           "bash scripts/setup.sh installs them");
}

PostgresServer::~PostgresServer()
{
    stop();
}

QString PostgresServer::binary(const QString& name) const
{
    return m_binaries + QLatin1Char('/') + name;
}

void PostgresServer::prepare(QProcess& process, bool endsWithThisProcess) const
{
    process.setWorkingDirectory(m_folder->path());
    // Local copies let the modifier below capture plain values instead of reaching through `this`
    // in the child.
    const bool asNobody = m_asNobody;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    // Taken before the fork. The child compares it with getppid() after prctl(), because a parent
    // that ended before the request was in place would never trigger the signal.
    const pid_t owner = ::getpid();
    // In the child, before the program starts: only calls that are safe after fork().
    process.setChildProcessModifier([=] {
        // The order matters: once setuid() has given up root, the groups could no longer be
        // changed.
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        // After the change of user, which would clear it: the server is told to shut down (fast,
        // as stop() does) when this process is gone, however it ended.
        if (endsWithThisProcess && (::prctl(PR_SET_PDEATHSIG, SIGINT) != 0 || ::getppid() != owner))
            ::_exit(126);
    });
}

bool PostgresServer::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    prepare(process, false);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // With the channels merged, readAll() holds the program's error output too, so the message
        // shows what it complained about.
        m_problem = QFileInfo(program).fileName() + QStringLiteral(" failed: ") +
                    QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

bool PostgresServer::start()
{
    if (!m_skipReason.isEmpty())
        return false;
    // A short path: a Unix socket's path is limited to about a hundred bytes.
    m_folder = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/quillon-pg-XXXXXX"));
    if (!m_folder->isValid()) {
        m_problem = QStringLiteral("no temporary folder: ") + m_folder->errorString();
        return false;
    }
    m_asNobody = ::geteuid() == 0;
    if (m_asNobody) {
        const passwd* nobody = ::getpwnam("nobody");
        // The temporary folder belongs to root and is closed to others, so without the change of
        // owner initdb could not create the data folder in it.
        if (!nobody ||
            ::chown(QFile::encodeName(m_folder->path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_problem = QStringLiteral("cannot hand the server's folder to the user nobody");
            return false;
        }
        // Copied out at once, because getpwnam() returns static storage that a later call may
        // overwrite.
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
    }
    const QString data = m_folder->filePath(QStringLiteral("data"));
    if (!run(binary(QStringLiteral("initdb")),
             {QStringLiteral("-D"), data, QStringLiteral("-U"), ServerUser, QStringLiteral("--auth=trust"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
              QStringLiteral("-N")}))
        return false;
    // Only this folder's socket, no TCP; no waiting on the disk, the data is thrown away.
    QFile config(data + QStringLiteral("/postgresql.conf"));
    // Appending is enough to override what initdb wrote: when a setting occurs twice in
    // postgresql.conf, the last one counts.
    if (!config.open(QIODevice::Append)) {
        m_problem = QStringLiteral("cannot add to postgresql.conf");
        return false;
    }
    config.write("listen_addresses = ''\nunix_socket_directories = '" + QFile::encodeName(m_folder->path()) +
                 "'\nfsync = off\nsynchronous_commit = off\nfull_page_writes = off\nmax_connections = 50\n");
    // Closing flushes the buffered settings to disk before the server reads them.
    config.close();
    return restart();
}

bool PostgresServer::restart()
{
    if (m_running)
        return true;
    // The server itself as this process's child, not a daemon of pg_ctl's: it goes down with
    // this process (see prepare()), also when a test or bench is killed outright.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Output goes to a file, so no pipe has to be drained while tests run; appending keeps the log
    // of earlier runs across a restart.
    m_process->setStandardOutputFile(m_folder->filePath(QStringLiteral("server.log")), QIODevice::Append);
    prepare(*m_process, true);
    m_process->start(binary(QStringLiteral("postgres")),
                     {QStringLiteral("-D"), m_folder->filePath(QStringLiteral("data"))});
    if (!m_process->waitForStarted(60000)) {
        m_problem = QStringLiteral("postgres did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // A started process does not accept connections yet, so the loop below pings the "postgres"
    // database, which initdb creates, until the server answers.
    const std::string address = databaseUrl("postgres");
    // `waited` adds up only the 20 ms sleeps, not the time the pings take, so the limit of 60000
    // means about 3000 tries.
    for (int waited = 0; PQping(address.c_str()) != PQPING_OK; waited += 20) {
        if (m_process->state() == QProcess::NotRunning || waited > 60000) {
            QFile log(m_folder->filePath(QStringLiteral("server.log")));
            // Only the last 2000 bytes of the log are kept, where the reason for a failed start is
            // likely to be.
            m_problem = QStringLiteral("postgres did not come up: ") +
                        (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(2000))
                                                       : QString());
            // stop() would do nothing here, since m_running is still false.
            stopProcess();
            return false;
        }
        QThread::msleep(20);
    }
    m_running = true;
    return true;
}

bool PostgresServer::stopProcess()
{
    if (!m_process)
        return true;
    // Fast shutdown, as pg_ctl -m fast: sessions are ended, and the server ends.
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process->processId()), SIGINT);
        // A server that has not ended after 60 seconds is killed and counts as a failure, though
        // its process is gone from this object either way.
        if (!m_process->waitForFinished(60000)) {
            m_problem = QStringLiteral("postgres did not stop");
            m_process->kill();
            m_process->waitForFinished(5000);
            m_process.reset();
            return false;
        }
    }
    m_process.reset();
    return true;
}

bool PostgresServer::stop()
{
    if (!m_running)
        return true;
    if (!stopProcess())
        return false;
    m_running = false;
    return true;
}

std::string PostgresServer::databaseUrl(const std::string& database) const
{
    // The socket folder as the URL's host, its slashes percent-encoded as libpq reads them.
    const QByteArray host = QUrl::toPercentEncoding(m_folder->path());
    return "postgresql://" + ServerUser.toStdString() + "@" + host.toStdString() + "/" + database;
}

bool PostgresServer::execute(const std::string& database, const std::string& sql)
{
    // Each call opens and closes its own connection, so session settings and open transactions do
    // not carry over to the next one.
    PGconn* connection = PQconnectdb(databaseUrl(database).c_str());
    bool done = PQstatus(connection) == CONNECTION_OK;
    if (done) {
        PGresult* result = PQexec(connection, sql.c_str());
        // A statement without rows, such as CREATE DATABASE, ends as COMMAND_OK; a query ends as
        // TUPLES_OK, even with no rows.
        done = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    // The message belongs to the connection and has to be copied before PQfinish() frees it, which
    // is due after a failed connect too.
    if (!done)
        m_problem = QString::fromUtf8(PQerrorMessage(connection));
    PQfinish(connection);
    return done;
}

std::string PostgresServer::createDatabase()
{
    // The counter goes up before the attempt, so a failed creation uses up its number and names do
    // not repeat within this cluster, also after a restart.
    const std::string name = "case" + std::to_string(++m_databases);
    if (!execute("postgres", "CREATE DATABASE " + name))
        return std::string();
    return name;
}

} // namespace testsupport

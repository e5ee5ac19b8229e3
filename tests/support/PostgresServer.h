#pragma once

// A PostgreSQL server of the test's own: a cluster made with initdb in a temporary folder and
// run as a child process (postgres itself), listening on a Unix socket in that folder only (no
// TCP), with trust authentication for its one user. The server's programs refuse to run as
// root, so under root (as in CI) they run as the unprivileged user "nobody", the folder handed
// to it. The server stops when the object goes, also when a test failed, and when the process
// that started it ends in any way (killed outright too: the kernel then tells the server to
// shut down); the folder of a killed process stays behind in /tmp. Qt Core only.
//
// Use: start() once (it says why not when it cannot; skipReason() is set only when the server's
// programs are not installed), then databaseUrl(createDatabase()) for each case's fresh database.

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>

#include <sys/types.h>

namespace testsupport {

class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Makes the cluster and starts it; false with problem() (or skipReason()) set.
    bool start();
    // Stops the server (fast shutdown: sessions are ended) and starts it again on the same data.
    bool stop();
    bool restart();
    bool isRunning() const { return m_running; }

    // Not empty when the server's programs (initdb, postgres) are not on this machine.
    const QString& skipReason() const { return m_skipReason; }
    static QString missingProgramsReason() { return PostgresServer().skipReason(); }
    const QString& problem() const { return m_problem; }

    // A new empty database ("case1", "case2", ...); empty on failure (problem() says why).
    std::string createDatabase();
    // postgresql://quillon@<socket folder>/<database>, the address the program is given.
    std::string databaseUrl(const std::string& database) const;
    // Runs one SQL statement as the server's user, straight through libpq; false with problem().
    bool execute(const std::string& database, const std::string& sql);

    // The socket folder, which holds the cluster too.
    QString folder() const { return m_folder ? m_folder->path() : QString(); }

private:
    // As the server's user; with `endsWithThisProcess`, told to shut down when this process ends.
    void prepare(QProcess& process, bool endsWithThisProcess) const;
    bool run(const QString& program, const QStringList& arguments);
    bool stopProcess();
    QString binary(const QString& name) const;

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_process; // the server, while it runs
    QString m_binaries;
    QString m_skipReason;
    QString m_problem;
    bool m_asNobody = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_running = false;
    int m_databases = 0;
};

} // namespace testsupport

// The main of a suite that needs a server: without the server's programs it says why and ends
// with 77, which CTest counts as skipped, not passed.
#define QUILLON_POSTGRES_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QCoreApplication application(argc, argv);                                                            \
        if (const QString reason = testsupport::PostgresServer::missingProgramsReason();                     \
            !reason.isEmpty()) {                                                                             \
            std::fprintf(stderr, "SKIP: %s\n", qPrintable(reason));                                          \
            return 77;                                                                                       \
        }                                                                                                    \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

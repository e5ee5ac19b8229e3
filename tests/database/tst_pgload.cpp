// Several clerks at once on one PostgreSQL database: eight client processes (pg_score_client)
// enter 1,000 scores each, one save per score, into one tblExam; afterwards every score is there
// once, and no two rows share an id. Then the same with one client killed in the middle of its
// saves: the others' scores all stay, and of the killed one's exactly those it had saved.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "database/PgTableSource.h"
#include "support/PostgresServer.h"

#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int Clients = 8;
constexpr int Entries = 1000;

std::unique_ptr<QProcess> startClient(const std::string& url, int client)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(QUILLON_PG_SCORE_CLIENT),
                   {QString::fromStdString(url), QString::number(client), QString::number(Entries)});
    return process;
}

// How many saves the client said it committed ("saved N" lines).
int savesOf(QProcess& client)
{
    const QList<QByteArray> lines = client.readAllStandardOutput().trimmed().split('\n');
    return lines.isEmpty() || lines.back().isEmpty() ? 0 : lines.back().mid(6).toInt();
}

struct Scores {
    std::map<int, std::set<int>> entriesOf; // client -> its entries present
    int rows = 0;
    bool idsUnique = true;
    bool entriesUnique = true;
};

Scores scoresIn(const std::string& url)
{
    database::PgTableSource source(url);
    std::unique_ptr<store::Recordset> exam = source.read("tblExam");
    Scores scores;
    std::set<std::int64_t> ids;
    const int student = exam->fieldIndex("学生");
    for (std::size_t row = 0; row < exam->storage().rowCount(); ++row) {
        ++scores.rows;
        scores.idsUnique &= ids.insert(exam->storage().value(row, 0).asInteger()).second;
        const std::string name = exam->storage().value(row, std::size_t(student)).asText(); // c3-0042
        const int client = std::stoi(name.substr(1, name.find('-') - 1));
        scores.entriesUnique &=
            scores.entriesOf[client].insert(std::stoi(name.substr(name.find('-') + 1))).second;
    }
    return scores;
}

} // namespace

class tst_PgLoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eightClientsKeepEveryScore();
    void aKilledClientLosesOnlyItsUnsavedScores();

private:
    testsupport::PostgresServer m_server;
};

void tst_PgLoad::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.problem()));
}

void tst_PgLoad::eightClientsKeepEveryScore()
{
    const std::string url = m_server.databaseUrl(m_server.createDatabase());
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int client = 0; client < Clients; ++client)
        clients.push_back(startClient(url, client));
    for (auto& client : clients) {
        QVERIFY(client->waitForFinished(90000));
        QCOMPARE(client->exitCode(), 0);
        QCOMPARE(savesOf(*client), Entries);
    }
    Scores scores = scoresIn(url);
    QCOMPARE(scores.rows, Clients * Entries);
    QVERIFY(scores.idsUnique);
    QVERIFY(scores.entriesUnique);
    for (int client = 0; client < Clients; ++client)
        QCOMPARE(int(scores.entriesOf[client].size()), Entries);
}

void tst_PgLoad::aKilledClientLosesOnlyItsUnsavedScores()
{
    const std::string url = m_server.databaseUrl(m_server.createDatabase());
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int client = 0; client < Clients; ++client)
        clients.push_back(startClient(url, client));
    // Client 0 goes mid-way, in the middle of a save as a client nearly always is.
    QProcess& victim = *clients[0];
    QByteArray said;
    while (said.count('\n') < Entries / 4 && victim.state() == QProcess::Running) {
        victim.waitForReadyRead(1000);
        said += victim.readAllStandardOutput();
    }
    ::kill(pid_t(victim.processId()), SIGKILL);
    QVERIFY(victim.waitForFinished(10000));
    said += victim.readAllStandardOutput();
    const int savedBeforeKill = said.count('\n');
    QVERIFY(savedBeforeKill < Entries);

    for (std::size_t k = 1; k < clients.size(); ++k) {
        QVERIFY(clients[k]->waitForFinished(90000));
        QCOMPARE(clients[k]->exitCode(), 0);
    }
    Scores scores = scoresIn(url);
    QVERIFY(scores.idsUnique);
    QVERIFY(scores.entriesUnique);
    for (int client = 1; client < Clients; ++client)
        QCOMPARE(int(scores.entriesOf[client].size()), Entries);
    // Every save it reported is there, in order; at most the one it was killed after committing
    // (before it could say so) comes on top. Nothing half-written.
    const std::set<int>& killed = scores.entriesOf[0];
    QVERIFY(int(killed.size()) == savedBeforeKill || int(killed.size()) == savedBeforeKill + 1);
    QVERIFY(killed.empty() || (*killed.begin() == 0 && *killed.rbegin() == int(killed.size()) - 1));
    QCOMPARE(scores.rows, (Clients - 1) * Entries + int(killed.size()));
}

QUILLON_POSTGRES_TEST_MAIN(tst_PgLoad)
#include "tst_pgload.moc"

// Eight clerks at one program folder at once, real processes, 1,000 scores each, every score one
// save through the score entry's save: afterwards every score of every clerk is in tblExam, once,
// with ids that are all different. Then the same with one clerk killed (SIGKILL) in the middle
// of its saves: the table still reads, and every save the others completed is there.

#include "support/StoreTestSupport.h"

#include "store/AdoXml.h"
#include "store/Table.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

namespace {

constexpr int Clients = 8;
constexpr int Entries = 1000;
constexpr int Victim = 3;

// The number of the last "saved N" line of a client's output; 0 for none.
int lastSaved(const QByteArray& output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->startsWith("saved "))
            return line->mid(6).toInt();
    }
    return 0;
}

QString entryName(int client, int entry)
{
    return QStringLiteral("c%1-%2").arg(client).arg(entry, 4, 10, QLatin1Char('0'));
}

} // namespace

class tst_FileLoad : public QObject {
    Q_OBJECT

private slots:
    void clientsAtOnce_data();
    void clientsAtOnce();
};

void tst_FileLoad::clientsAtOnce_data()
{
    QTest::addColumn<bool>("killOne");
    QTest::newRow("all finish") << false;
    QTest::newRow("one killed mid-save") << true;
}

void tst_FileLoad::clientsAtOnce()
{
    QFETCH(bool, killOne);
    QTemporaryDir folder;
    QVERIFY(QFile::copy(testsupport::shippedTablePath(QStringLiteral("tblExam")),
                        folder.filePath(QStringLiteral("tblExam.xml"))));
    QFile::setPermissions(folder.filePath(QStringLiteral("tblExam.xml")),
                          QFile::ReadOwner | QFile::WriteOwner);

    std::vector<std::unique_ptr<QProcess>> clients;
    for (int client = 0; client < Clients; ++client) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(QUILLON_FILE_SCORE_CLIENT),
                       {folder.path(), QString::number(client), QString::number(Entries)});
        QVERIFY2(process->waitForStarted(), qPrintable(process->errorString()));
        clients.push_back(std::move(process));
    }
    QByteArray victimOutput;
    if (killOne) {
        // Killed while it saves: it saves all the time, so some save is under way.
        QProcess& victim = *clients[Victim];
        while (lastSaved(victimOutput) < 50 && victim.state() == QProcess::Running) {
            victim.waitForReadyRead(1000);
            victimOutput += victim.readAllStandardOutput();
        }
        ::kill(pid_t(victim.processId()), SIGKILL);
    }
    for (int client = 0; client < Clients; ++client) {
        QProcess& process = *clients[client];
        QVERIFY(process.waitForFinished(120000));
        if (killOne && client == Victim) {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
            victimOutput += process.readAllStandardOutput();
            continue;
        }
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QCOMPARE(lastSaved(process.readAllStandardOutput()), Entries);
    }

    const store::Table table =
        store::readTableFile(folder.filePath(QStringLiteral("tblExam.xml")).toStdString());
    const int id = table.schema.indexOf("id");
    const int student = table.schema.indexOf("学生");
    QSet<qint64> ids;
    QSet<QString> names;
    for (const store::Row& row : table.rows) {
        ids.insert(row.values[std::size_t(id)].asInteger());
        names.insert(QString::fromStdString(row.values[std::size_t(student)].asText()));
    }
    QCOMPARE(ids.size(), int(table.rows.size()));
    QCOMPARE(names.size(), int(table.rows.size()));
    const int victimSaved = killOne ? lastSaved(victimOutput) : Entries;
    for (int client = 0; client < Clients; ++client) {
        const int completed = client == Victim ? victimSaved : Entries;
        for (int entry = 0; entry < completed; ++entry)
            QVERIFY2(names.contains(entryName(client, entry)), qPrintable(entryName(client, entry)));
    }
    // A killed save was written whole or not at all; one after its last word may have been.
    const int expected = (Clients - 1) * Entries + victimSaved;
    QVERIFY2(int(table.rows.size()) == expected || (killOne && int(table.rows.size()) == expected + 1),
             qPrintable(QString::number(table.rows.size())));
}

QTEST_GUILESS_MAIN(tst_FileLoad)
#include "tst_fileload.moc"

// A save applies its run's pending changes onto the table as it stands now: what two runs do
// to one table (added rows, changes, deletes, in turn) and what the second run's save makes of
// it; the table lock between processes; the file source's save (merge, check, conflict).

#include "support/StoreTestSupport.h"

#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/ApplyChanges.h"
#include "store/FileTableSource.h"
#include "store/Recordset.h"
#include "store/StoreError.h"
#include "store/TableChanges.h"
#include "store/TableLock.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using store::Recordset;
using store::Value;

namespace {

// A table of id (or none), 名字 and 分数, from rows "1|甲|80" ("甲|80" without id).
store::Table makeTable(bool withId, const QStringList& rows)
{
    store::Table table;
    const auto column = [](const char* name, store::ColumnType type) {
        store::Column c;
        c.name = c.xmlName = name;
        c.type = type;
        return c;
    };
    // The id column comes first, so a row's fields line up with the columns by position; a row
    // text must not hold more fields than there are columns.
    if (withId)
        table.schema.columns.push_back(column("id", store::ColumnType::Int32));
    table.schema.columns.push_back(column("名字", store::ColumnType::Text));
    table.schema.columns.push_back(column("分数", store::ColumnType::Double));
    for (const QString& row : rows) {
        std::vector<Value> values;
        for (const QString& field : row.split(QLatin1Char('|')))
            values.push_back(Value::text(field.toStdString()));
        // Each text becomes its column's type, so "80" under 分数 is stored as a Double, as a table
        // read from a file would hold it.
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] = table.schema.columns[k].convert(values[k]);
        table.rows.emplace_back(std::move(values));
    }
    return table;
}

QStringList rowsOf(const Recordset& rs)
{
    QStringList rows;
    for (const store::Row& row : rs.table().rows) {
        QStringList fields;
        for (const Value& value : row.values)
            fields << QString::fromStdString(value.toText());
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// Edits of one run, one per text: "set 0 分数 90", "add 丙 60", "del 1" (rows as read).
void edit(Recordset& rs, const QStringList& edits)
{
    // Words are split at single spaces, so a value in an edit text cannot contain one. Edits run
    // in order on the same recordset, and row numbers start at 0.
    for (const QString& text : edits) {
        const QStringList words = text.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("set")) {
            rs.moveTo(words[1].toInt());
            rs.setField(words[2].toStdString(), Value::text(words[3].toStdString()));
        } else if (words[0] == QLatin1String("add")) {
            // The id is taken before addNew, so it is worked out from the rows already there and
            // not from the new, still unfilled one. A table without an id column skips it.
            const int idColumn = rs.schema().indexOf("id");
            const Value id = idColumn >= 0 ? Value::integer(store::nextId(rs)) : Value();
            rs.addNew();
            if (idColumn >= 0)
                rs.setField("id", id);
            rs.setField("名字", Value::text(words[1].toStdString()));
            rs.setField("分数", Value::text(words[2].toStdString()));
        } else {
            rs.moveTo(words[1].toInt());
            rs.deleteCurrent();
        }
    }
}

} // namespace

class tst_TableChanges : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the _data slot first, then calls the slot of the same name once for each row it
    // made.
    void secondSaveOfTwoRuns_data();
    void secondSaveOfTwoRuns();
    void pendingChangesAreTheRunsOwn();
    void lockIsExclusiveAndGoesWithItsProcess();
    void fileSourceMergesChecksAndRefuses();
    void fileSourceMakesNoMissingTable();
};

// The values of a row go to the columns by position, so their order and types must follow the
// addColumn calls; the test then fetches them by column name.
void tst_TableChanges::secondSaveOfTwoRuns_data()
{
    QTest::addColumn<bool>("withId");
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("other"); // saved first
    QTest::addColumn<QStringList>("mine");  // saved second, onto the other's table
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("conflict"); // the row as this run read it; "" for none

    const QStringList base{"1|甲|80", "2|乙|70"};
    // Both runs give their own new row id 3, since each saw 2 as the last id. The first save keeps
    // 3; mine is numbered again against the fresh table and gets 4.
    QTest::newRow("both add: both rows kept, ids on the fresh table")
        << true << base << QStringList{"add 丙 60"} << QStringList{"add 丁 50"}
        << QStringList{"1|甲|80", "2|乙|70", "3|丙|60", "4|丁|50"} << QString();
    // Each change finds its row by id and touches that row alone, so the other run's 90 survives
    // my save.
    QTest::newRow("changes of different rows")
        << true << base << QStringList{"set 0 分数 90"} << QStringList{"set 1 名字 乙乙"}
        << QStringList{"1|甲|90", "2|乙乙|70"} << QString();
    QTest::newRow("change of a row the other changed")
        << true << base << QStringList{"set 0 分数 90"} << QStringList{"set 0 分数 85"}
        << QStringList{"1|甲|90", "2|乙|70"} << QStringLiteral("1|甲|80");
    // The row is already gone, which is what my delete wanted, so it counts as done and not as a
    // conflict.
    QTest::newRow("delete of a row the other deleted")
        << true << base << QStringList{"del 1"} << QStringList{"del 1"} << QStringList{"1|甲|80"}
        << QString();
    // Unlike a delete, a change needs its row to be there: the missing row is a conflict and is
    // not added back.
    QTest::newRow("change of a row the other deleted")
        << true << base << QStringList{"del 0"} << QStringList{"set 0 分数 85"} << QStringList{"2|乙|70"}
        << QStringLiteral("1|甲|80");
    // A delete is also checked against the row as read: 70 then, 75 now, so the row stays.
    QTest::newRow("delete of a row the other changed")
        << true << base << QStringList{"set 1 分数 75"} << QStringList{"del 1"}
        << QStringList{"1|甲|80", "2|乙|75"} << QStringLiteral("2|乙|70");
    // The added 丙 and the 81 for row 0 would each go through alone, but the change of row 1 was
    // made on 70 and meets 75. Neither of the first two may show in the result.
    QTest::newRow("a conflict anywhere writes none of the changes")
        << true << base << QStringList{"set 1 分数 75"}
        << QStringList{"add 丙 60", "set 0 分数 81", "set 1 分数 71"} << QStringList{"1|甲|80", "2|乙|75"}
        << QStringLiteral("2|乙|70");
    // In my copy 丙 got id 6, after 5. The other run deleted row 5, so the fresh table's last id is
    // 1 and 丙 is saved as 2.
    QTest::newRow("id rule: the fresh table's last id plus one")
        << true << QStringList{"1|甲|80", "5|乙|70"} << QStringList{"del 1"} << QStringList{"add 丙 60"}
        << QStringList{"1|甲|80", "2|丙|60"} << QString();
    // Both rows read 甲|80, so the edited row cannot be told by its place. After the first save row
    // 0 is 甲|90, and the first row still equal to 甲|80 is row 1, which takes the 85.
    QTest::newRow("without id: the first equal row is the row")
        << false << QStringList{"甲|80", "甲|80"} << QStringList{"set 0 分数 90"}
        << QStringList{"set 1 分数 85"} << QStringList{"甲|90", "甲|85"} << QString();
    // Without an id the whole row is the key: 甲|90 no longer equals 甲|80, so no row is found and
    // the change is a conflict.
    QTest::newRow("without id: a row changed by the other is gone")
        << false << QStringList{"甲|80"} << QStringList{"set 0 分数 90"} << QStringList{"set 0 分数 85"}
        << QStringList{"甲|90"} << QStringLiteral("甲|80");
    QTest::newRow("without id: both add")
        << false << QStringList{"甲|80"} << QStringList{"add 乙 70"} << QStringList{"add 丙 60"}
        << QStringList{"甲|80", "乙|70", "丙|60"} << QString();
}

void tst_TableChanges::secondSaveOfTwoRuns()
{
    QFETCH(bool, withId);
    QFETCH(QStringList, base);
    QFETCH(QStringList, other);
    QFETCH(QStringList, mine);
    QFETCH(QStringList, expected);
    QFETCH(QString, conflict);

    const store::Table table = makeTable(withId, base);
    Recordset otherCopy(table);
    Recordset myCopy(table);
    // Both copies are edited before either is applied, so neither run has seen the other's
    // changes.
    edit(otherCopy, other);
    edit(myCopy, mine);

    Recordset fresh(table);
    // A result that tests false means that everything was applied; otherwise it holds the values
    // of the conflicting row.
    QVERIFY(!store::applyChanges(fresh, store::pendingChanges(otherCopy)));
    // Completes the first save, so my changes meet the other's rows as settled ones and not as
    // pending edits.
    fresh.updateBatch();
    const QStringList beforeMine = rowsOf(fresh);
    const auto found = store::applyChanges(fresh, store::pendingChanges(myCopy));
    if (conflict.isEmpty()) {
        // The result is dereferenced only when there is one, as the message may be built even when
        // the check passes.
        QVERIFY2(!found, found ? testsupport::describe(*found).c_str() : "");
    } else {
        QVERIFY(found);
        // The expected row goes through makeTable so that its values have the column types before
        // the two descriptions are compared.
        Recordset conflictRow(makeTable(withId, {conflict}));
        QCOMPARE(testsupport::describe(*found), testsupport::describe(conflictRow.storage().rowValues(0)));
        QCOMPARE(rowsOf(fresh), beforeMine); // untouched
    }
    QCOMPARE(rowsOf(fresh), expected);
}

void tst_TableChanges::pendingChangesAreTheRunsOwn()
{
    QTemporaryDir dir;
    store::setAppPathForTesting(dir.path().toStdString());
    // A file that holds a change saved without its commit, as a grid's write-back saves.
    Recordset written(makeTable(true, {"1|甲|80", "2|乙|70"}));
    // There is no updateBatch after this, so the row is still pending when the table is written:
    // original 80, current 88.
    written.setField("分数", Value::real(88));
    store::writeTableFile(written.table(), store::tablePath("tblScores"));

    std::unique_ptr<Recordset> read = store::Db().OpenXMl("tblScores");
    QVERIFY(read);
    // The file's row is marked as changed, yet this run has edited nothing, so it has nothing to
    // save.
    QVERIFY(store::pendingChanges(*read).empty());
    read->moveNext();
    read->setField("分数", Value::real(71));
    const store::TableChanges changes = store::pendingChanges(*read);
    // Only the run's own edit counts; had the file's pending row been taken too, there would be
    // two.
    QCOMPARE(changes.changed.size(), std::size_t(1));
    QVERIFY(changes.added.empty() && changes.deleted.empty());
    QCOMPARE(testsupport::describe(changes.changed[0].original),
             testsupport::describe(makeTable(true, {"2|乙|70"}).rows[0].values));

    // The row as read, not as the file's own original: the pending 88 is the value the run saw.
    read->moveFirst();
    // Row 0 is now changed as well and comes before row 1 in the changes, hence changed[0] below.
    read->setField("分数", Value::real(90));
    QCOMPARE(testsupport::describe(store::pendingChanges(*read).changed[0].original),
             testsupport::describe(makeTable(true, {"1|甲|88"}).rows[0].values));
    store::setAppPathForTesting(std::string());
}

void tst_TableChanges::lockIsExclusiveAndGoesWithItsProcess()
{
    QTemporaryDir dir;
    // The table file is never created here: the lock rests on a lock file of its own, not on the
    // table.
    const std::string table = dir.filePath(QStringLiteral("tblExam.xml")).toStdString();
    {
        const store::TableLock held(table);
        // A second lock is refused even within the same process, once its 50 ms of waiting are
        // over.
        QCOMPARE(testsupport::errorOf([&] { store::TableLock(table, std::chrono::milliseconds(50)); }),
                 store::ErrorKind::Busy);
    }
    {
        const store::TableLock again(table, std::chrono::milliseconds(50));
    } // released with its holder

    // A process that holds the lock and is killed: the kernel lets go, the lock file stays.
    int ready[2];
    // The pipe tells the parent when the child has the lock.
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // SIGKILL cannot be caught, so this object's destructor never runs in the child; only the
        // end of the process can release the lock.
        const store::TableLock held(table);
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has written its byte, which it does after taking the lock. Without
    // this wait the next check could run before the child holds anything.
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    QCOMPARE(testsupport::errorOf([&] { store::TableLock(table, std::chrono::milliseconds(50)); }),
             store::ErrorKind::Busy);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    {
        // The child has been waited for by now, so its hold on the lock ended with it.
        const store::TableLock taken(table, std::chrono::milliseconds(1000));
    }
    QVERIFY(QFile::exists(QString::fromStdString(store::TableLock::lockFileOf(table))));
    ::close(ready[0]);
    ::close(ready[1]);
}

void tst_TableChanges::fileSourceMergesChecksAndRefuses()
{
    QTemporaryDir dir;
    store::setAppPathForTesting(dir.path().toStdString());
    store::writeTableFile(makeTable(true, {"1|甲|80"}), store::tablePath("tblScores"));
    store::FileTableSource source;
    // Both copies are read before any save, so each starts from 1|甲|80 alone.
    std::unique_ptr<Recordset> first = source.read("tblScores");
    std::unique_ptr<Recordset> second = source.read("tblScores");
    edit(*first, {"add 乙 70"});
    edit(*second, {"add 丙 60", "set 0 分数 81"});

    store::SaveResult saved = source.save("tblScores", store::pendingChanges(*first), {});
    QCOMPARE(int(saved.kind), int(store::SaveResult::Kind::Saved));
    QCOMPARE(rowsOf(*saved.fresh), (QStringList{"1|甲|80", "2|乙|70"}));
    QVERIFY(!saved.fresh->table().hasPendingChanges());

    // A check of the merged table refuses: nothing written, the fresh rows without the changes.
    QStringList seen;
    const auto refuse = [&](const Recordset& merged) {
        // Keeps what the check was shown, to prove that it gets the merged table and not the rows
        // of the file.
        seen = rowsOf(merged);
        return std::string("重复");
    };
    const QByteArray before = testsupport::readAll(dir.filePath(QStringLiteral("tblScores.xml")));
    saved = source.save("tblScores", store::pendingChanges(*second), refuse);
    QCOMPARE(int(saved.kind), int(store::SaveResult::Kind::Refused));
    QCOMPARE(saved.refusal, std::string("重复"));
    // In the second copy 丙 had id 2; the merge gives it 3, because the first save has already used
    // 2.
    QCOMPARE(seen, (QStringList{"1|甲|81", "2|乙|70", "3|丙|60"}));
    QCOMPARE(rowsOf(*saved.fresh), (QStringList{"1|甲|80", "2|乙|70"}));
    QCOMPARE(testsupport::readAll(dir.filePath(QStringLiteral("tblScores.xml"))), before);

    // The refused save left the second copy's changes pending, so the same changes can be saved
    // again, this time with no check.
    saved = source.save("tblScores", store::pendingChanges(*second), {});
    QCOMPARE(rowsOf(*source.read("tblScores")), (QStringList{"1|甲|81", "2|乙|70", "3|丙|60"}));

    // The first run's copy still says 80: its change of that row is a conflict.
    edit(*first, {"set 0 分数 99"});
    // The first copy was never updated after its save, so its added 乙 is still pending next to the
    // 99. The conflict on row 0 also keeps 乙 from being added twice.
    saved = source.save("tblScores", store::pendingChanges(*first), {});
    QCOMPARE(int(saved.kind), int(store::SaveResult::Kind::Conflict));
    QCOMPARE(rowsOf(*saved.fresh), (QStringList{"1|甲|81", "2|乙|70", "3|丙|60"}));
    QCOMPARE(rowsOf(*source.read("tblScores")), (QStringList{"1|甲|81", "2|乙|70", "3|丙|60"}));

    // Kept pending on request, as a grid's write-back saves: the file marks the changed row.
    std::unique_ptr<Recordset> third = source.read("tblScores");
    edit(*third, {"set 1 分数 72"});
    store::TableChanges pending = store::pendingChanges(*third);
    pending.keepPending = true;
    source.save("tblScores", pending, {});
    // Read straight from the file, since the row status as stored is what matters here.
    const store::Table file = store::readTableFile(store::tablePath("tblScores"));
    QCOMPARE(int(file.rows[1].status), int(store::RowStatus::Modified));
    QCOMPARE(int(file.rows[0].status), int(store::RowStatus::Unmodified));
    store::setAppPathForTesting(std::string());
}

void tst_TableChanges::fileSourceMakesNoMissingTable()
{
    QTemporaryDir dir;
    store::setAppPathForTesting(dir.path().toStdString());
    // This table exists in memory only; no file is written for it, so the save finds nothing to
    // merge into.
    Recordset copy(makeTable(true, {}));
    edit(copy, {"add 甲 80"});
    store::FileTableSource source;
    QCOMPARE(testsupport::errorOf([&] { source.save("tblScores", store::pendingChanges(copy), {}); }),
             store::ErrorKind::Unreadable);
    // Hidden entries are listed too, so a leftover lock or temporary file would fail the test as
    // well as a new table file.
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    store::setAppPathForTesting(std::string());
}

// Runs the slots without a GUI application. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_TableChanges)
#include "tst_tablechanges.moc"

// The tables in a PostgreSQL database (PgTableSource) over a real server of the test's own:
// the schema made on first use, every kind of value kept exactly, the id rule and the
// conflicts of a save, two sources adding at once, a large table read in parts over several
// connections (every row, in order, in one snapshot), an address with a password, and a server
// that stops in the middle of a session and comes back.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QCoreApplication>
#include <QTest>

#include "database/PgTableSource.h"
#include "database/ReadConnections.h"
#include "store/AdoXml.h"
#include "store/ScoreTables.h"
#include "store/StoreError.h"
#include "support/PostgresServer.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using database::PgTableSource;
using store::SaveResult;
using store::TableChanges;
using store::Value;

namespace {

// A table file with the columns id and v, v declared as `declaration` (the attributes of its
// s:datatype), and one row whose v is written `written` (no attribute when empty).
store::Table typedTable(const QString& declaration, const QString& written)
{
    const QString row = written.isNull() ? QStringLiteral("<z:row id='1'/>")
                                         : QStringLiteral("<z:row id='1' v='%1'/>").arg(written);
    const QString text =
        QStringLiteral(
            "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
            "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
            "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
            "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
            "<s:AttributeType name='id' rs:number='1'><s:datatype dt:type='int'/></s:AttributeType>"
            "<s:AttributeType name='v' rs:number='2' rs:nullable='true'><s:datatype %1/>"
            "</s:AttributeType><s:extends type='rs:rowbase'/></s:ElementType></s:Schema>"
            "<rs:data>%2</rs:data></xml>")
            .arg(declaration, row);
    return store::readTable(text.toStdString(), "typed.xml");
}

TableChanges adding(const store::Schema& schema, std::vector<std::vector<Value>> rows)
{
    TableChanges changes;
    changes.schema = schema;
    changes.added = std::move(rows);
    return changes;
}

const store::Schema& shippedSchema(const char* table)
{
    return database::findTable(database::shippedTables(), table)->schema;
}

std::vector<Value> classRow(int id, const char* name)
{
    return {id ? Value::integer(id) : Value(), Value::text(name)};
}

// The rows of the table as the database holds them now, read by a source of their own.
std::vector<std::vector<Value>> rowsOf(const std::string& url, const char* table)
{
    PgTableSource source(url);
    std::unique_ptr<store::Recordset> read = source.read(table);
    std::vector<std::vector<Value>> rows;
    for (std::size_t k = 0; read && k < read->storage().rowCount(); ++k)
        rows.push_back(read->storage().rowValues(k));
    return rows;
}

} // namespace

class tst_PgTableSource : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void schemaIsMadeOnceWithTheShippedColumns();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void addedRowsTakeIdsByTheIdRule();
    void conflictingChangeWritesNothing_data();
    void conflictingChangeWritesNothing();
    void deleteOfARowAlreadyGoneIsNoConflict();
    void wholeTableCheckRefusesOnTheMergedRows();
    void twoSourcesAddingAtOnceKeepBoth();
    void largeTableIsReadWholeAndInOrder_data();
    void largeTableIsReadWholeAndInOrder();
    void partsOfAReadShareOneSnapshot();
    void furtherConnectionsCloseWhenUnused();
    void addressWithPasswordIsRefused_data();
    void addressWithPasswordIsRefused();
    void stoppedServerGivesAnErrorAndTheNextCallWorks();

private:
    // This case's database name, for statements of the server's own user.
    std::string databaseName() const { return m_url.substr(m_url.rfind('/') + 1); }

    testsupport::PostgresServer m_server;
    std::string m_url; // this case's fresh database
};

void tst_PgTableSource::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.problem()));
}

void tst_PgTableSource::cleanupTestCase()
{
    QVERIFY2(m_server.stop(), qPrintable(m_server.problem()));
}

void tst_PgTableSource::init()
{
    QVERIFY2(m_server.restart(), qPrintable(m_server.problem()));
    const std::string database = m_server.createDatabase();
    QVERIFY2(!database.empty(), qPrintable(m_server.problem()));
    m_url = m_server.databaseUrl(database);
}

void tst_PgTableSource::schemaIsMadeOnceWithTheShippedColumns()
{
    {
        PgTableSource first(m_url);
        std::unique_ptr<store::Recordset> read = first.read("tblStudent");
        QVERIFY(read);
        QCOMPARE(read->recordCount(), 0);
        // The shipped declarations, as the writer needs them; the order column stays hidden.
        QCOMPARE(read->schema().columns.size(), shippedSchema("tblStudent").columns.size());
        for (int k = 0; k < read->fieldCount(); ++k) {
            QCOMPARE(read->column(k).name, shippedSchema("tblStudent").columns[std::size_t(k)].name);
            QCOMPARE(read->column(k).datatypeAttributes,
                     shippedSchema("tblStudent").columns[std::size_t(k)].datatypeAttributes);
        }
        QCOMPARE(
            first.save("tblClass", adding(shippedSchema("tblClass"), {classRow(0, "高一(1)班")}), nullptr)
                .kind,
            SaveResult::Kind::Saved);
    }
    // A second source on the same database makes nothing anew: the row is still there.
    PgTableSource second(m_url);
    QCOMPARE(rowsOf(m_url, "tblClass"), (std::vector<std::vector<Value>>{classRow(1, "高一(1)班")}));
    QVERIFY(!second.read("tblNoSuchTable")); // no such table: as a missing file
    // The score trail and the subject locks beside the five, empty, declared as the program
    // makes them.
    for (const store::Table& made : {store::newHistoryTable(), store::newLockTable()}) {
        const std::string name = made.schema.indexOf("id") >= 0 ? "tblExamHistory" : "tblExamLock";
        std::unique_ptr<store::Recordset> read = second.read(name);
        QVERIFY(read);
        QCOMPARE(read->recordCount(), 0);
        QCOMPARE(read->schema().columns.size(), made.schema.columns.size());
        for (int k = 0; k < read->fieldCount(); ++k)
            QCOMPARE(read->column(k).name, made.schema.columns[std::size_t(k)].name);
    }
    QVERIFY(m_server.execute(m_url.substr(m_url.rfind('/') + 1),
                             "DO $$ BEGIN IF (SELECT count(*) FROM information_schema.tables WHERE "
                             "table_schema = 'public') <> 7 THEN RAISE 'not seven tables'; END IF; END $$"));
}

void tst_PgTableSource::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("declaration");
    QTest::addColumn<QString>("written");
    QTest::newRow("text") << "dt:type='string' dt:maxLength='50'"
                          << "张三 &amp; O&apos;Neil &#x9;tab&#xd;&#xa;";
    QTest::newRow("empty text") << "dt:type='string'"
                                << "";
    QTest::newRow("null text") << "dt:type='string'" << QString();
    QTest::newRow("int") << "dt:type='int'"
                         << "-2147483648";
    QTest::newRow("i2") << "dt:type='i2'"
                        << "32767";
    QTest::newRow("i8") << "dt:type='i8'"
                        << "-9223372036854775808";
    QTest::newRow("ui8") << "dt:type='ui8'"
                         << "18446744073709551615";
    QTest::newRow("null int") << "dt:type='int'" << QString();
    QTest::newRow("double") << "dt:type='float'"
                            << "3.1415899999999999";
    QTest::newRow("double extreme") << "dt:type='float'"
                                    << "1.7976931348623157E+308";
    QTest::newRow("double denormal") << "dt:type='float'"
                                     << "4.9406564584124654E-324";
    QTest::newRow("single") << "dt:type='r4'"
                            << "0.1";
    QTest::newRow("currency") << "dt:type='number' rs:dbtype='currency'"
                              << "922337203685477.5807";
    QTest::newRow("numeric") << "dt:type='number' rs:dbtype='numeric' rs:scale='4'"
                             << ".5000";
    QTest::newRow("boolean true") << "dt:type='boolean'"
                                  << "True";
    QTest::newRow("boolean false") << "dt:type='boolean'"
                                   << "False";
    QTest::newRow("null boolean") << "dt:type='boolean'" << QString();
    QTest::newRow("datetime") << "dt:type='dateTime' rs:dbtype='variantdate'"
                              << "2009-07-01T00:00:00";
    QTest::newRow("datetime fraction") << "dt:type='dateTime' rs:dbtype='timestamp'"
                                       << "2026-01-02T03:04:05.123456000";
    QTest::newRow("datetime before 2000") << "dt:type='dateTime'"
                                          << "1969-07-20T20:17:40.5";
    QTest::newRow("datetime at day zero") << "dt:type='dateTime' rs:dbtype='variantdate'"
                                          << "1899-12-30T00:00:00";
    QTest::newRow("null datetime") << "dt:type='dateTime'" << QString();
    QTest::newRow("date") << "dt:type='date'"
                          << "1999-12-31";
    QTest::newRow("time") << "dt:type='time'"
                          << "23:59:58.5";
    QTest::newRow("uuid") << "dt:type='uuid'"
                          << "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    QTest::newRow("binary") << "dt:type='bin.hex'"
                            << "00ff10a5";
}

void tst_PgTableSource::valuesRoundTrip()
{
    QFETCH(QString, declaration);
    QFETCH(QString, written);
    const store::Table file = typedTable(declaration, written);
    const Value expected = file.rows.at(0).values.at(1);
    QCOMPARE(expected.isNull(), written.isNull()); // the case says what it means to

    PgTableSource source(m_url, {{"tblTypes", file.schema}});
    QCOMPARE(source.save("tblTypes", adding(file.schema, {file.rows[0].values}), nullptr).kind,
             SaveResult::Kind::Saved);
    std::unique_ptr<store::Recordset> read =
        PgTableSource(m_url, {{"tblTypes", file.schema}}).read("tblTypes");
    QVERIFY(read);
    QCOMPARE(read->recordCount(), 1);
    const Value back = read->field("v");
    QCOMPARE(int(back.kind()), int(expected.kind()));
    QVERIFY2(back == expected,
             qPrintable(QString::fromStdString(back.toText() + " != " + expected.toText())));
    // And written back as a file, it reads as the file did.
    const store::Table rewritten =
        store::readTable(store::writeTable(read->table(), "typed.xml"), "typed.xml");
    QVERIFY(rewritten.rows.at(0).values == file.rows[0].values);
}

void tst_PgTableSource::addedRowsTakeIdsByTheIdRule()
{
    PgTableSource source(m_url);
    const store::Schema& schema = shippedSchema("tblClass");
    // Whatever id a window gave its new rows, the last row's id plus one decides.
    QCOMPARE(source.save("tblClass", adding(schema, {classRow(7, "A"), classRow(0, "B")}), nullptr).kind,
             SaveResult::Kind::Saved);
    TableChanges renumbered;
    renumbered.schema = schema;
    renumbered.changed.push_back({classRow(2, "B"), classRow(40, "B")}); // now the last row's id is 40
    QCOMPARE(source.save("tblClass", renumbered, nullptr).kind, SaveResult::Kind::Saved);
    const SaveResult result = source.save("tblClass", adding(schema, {classRow(0, "C")}), nullptr);
    QCOMPARE(result.kind, SaveResult::Kind::Saved);
    const std::vector<std::vector<Value>> expected{classRow(1, "A"), classRow(40, "B"), classRow(41, "C")};
    QCOMPARE(rowsOf(m_url, "tblClass"), expected);
    // The window gets the table as it now stands, on its first row.
    QVERIFY(result.fresh);
    QCOMPARE(result.fresh->recordCount(), 3);
    QCOMPARE(result.fresh->field("id"), Value::integer(1));
    QVERIFY(!result.fresh->table().hasPendingChanges());
}

void tst_PgTableSource::conflictingChangeWritesNothing_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<bool>("checked"); // with a whole-table check the table is merged in memory first
    QTest::newRow("change") << false << false;
    QTest::newRow("delete") << true << false;
    QTest::newRow("change, checked") << false << true;
    QTest::newRow("delete, checked") << true << true;
}

void tst_PgTableSource::conflictingChangeWritesNothing()
{
    QFETCH(bool, deleting);
    QFETCH(bool, checked);
    const store::WholeTableCheck acceptAll = [](const store::Recordset&) { return std::string(); };
    const store::Schema& schema = shippedSchema("tblClass");
    PgTableSource mine(m_url);
    PgTableSource theirs(m_url);
    QCOMPARE(
        mine.save("tblClass", adding(schema, {classRow(0, "高一(1)班"), classRow(0, "高一(2)班")}), nullptr)
            .kind,
        SaveResult::Kind::Saved);

    // Both read; the other run renames row 1 first.
    TableChanges theirChange;
    theirChange.schema = schema;
    theirChange.changed.push_back({classRow(1, "高一(1)班"), classRow(1, "高一(一)班")});
    QCOMPARE(theirs.save("tblClass", theirChange, nullptr).kind, SaveResult::Kind::Saved);

    // This run changes (or deletes) row 1 as it read it, and adds a row in the same save.
    TableChanges myChange = adding(schema, {classRow(0, "高三(1)班")});
    if (deleting)
        myChange.deleted.push_back(classRow(1, "高一(1)班"));
    else
        myChange.changed.push_back({classRow(1, "高一(1)班"), classRow(1, "高一一班")});
    const SaveResult result = mine.save("tblClass", myChange, checked ? acceptAll : nullptr);
    QCOMPARE(result.kind, SaveResult::Kind::Conflict);
    QCOMPARE(result.conflictRow, classRow(1, "高一(1)班"));
    QVERIFY(result.fresh);
    QCOMPARE(result.fresh->field("班级名称"), Value::text("高一(一)班"));
    // Nothing of the save was written, not even its added row.
    const std::vector<std::vector<Value>> expected{classRow(1, "高一(一)班"), classRow(2, "高一(2)班")};
    QCOMPARE(rowsOf(m_url, "tblClass"), expected);
}

void tst_PgTableSource::deleteOfARowAlreadyGoneIsNoConflict()
{
    const store::Schema& schema = shippedSchema("tblClass");
    PgTableSource source(m_url);
    QCOMPARE(source.save("tblClass", adding(schema, {classRow(0, "A"), classRow(0, "B")}), nullptr).kind,
             SaveResult::Kind::Saved);
    TableChanges deleting;
    deleting.schema = schema;
    deleting.deleted = {classRow(1, "A")};
    QCOMPARE(source.save("tblClass", deleting, nullptr).kind, SaveResult::Kind::Saved);
    // Another run had read row 1 too and deletes it again, with row 2.
    deleting.deleted.push_back(classRow(2, "B"));
    QCOMPARE(source.save("tblClass", deleting, nullptr).kind, SaveResult::Kind::Saved);
    QVERIFY(rowsOf(m_url, "tblClass").empty());
}

void tst_PgTableSource::wholeTableCheckRefusesOnTheMergedRows()
{
    const store::Schema& schema = shippedSchema("tblClass");
    PgTableSource mine(m_url);
    PgTableSource theirs(m_url);
    QCOMPARE(theirs.save("tblClass", adding(schema, {classRow(0, "高一(1)班")}), nullptr).kind,
             SaveResult::Kind::Saved);
    // The check sees the other run's row beside this run's new one.
    const store::WholeTableCheck noNameTwice = [](const store::Recordset& merged) {
        std::vector<Value> names;
        for (std::size_t k = 0; k < merged.storage().rowCount(); ++k) {
            const Value name = merged.storage().value(k, 1);
            for (const Value& seen : names) {
                if (seen == name)
                    return std::string("班级名称重复");
            }
            names.push_back(name);
        }
        return std::string();
    };
    const SaveResult result = mine.save("tblClass", adding(schema, {classRow(0, "高一(1)班")}), noNameTwice);
    QCOMPARE(result.kind, SaveResult::Kind::Refused);
    QCOMPARE(result.refusal, std::string("班级名称重复"));
    QCOMPARE(rowsOf(m_url, "tblClass").size(), std::size_t(1));
    QCOMPARE(mine.save("tblClass", adding(schema, {classRow(0, "高一(2)班")}), noNameTwice).kind,
             SaveResult::Kind::Saved);
}

void tst_PgTableSource::twoSourcesAddingAtOnceKeepBoth()
{
    const store::Schema& schema = shippedSchema("tblExam");
    PgTableSource first(m_url);
    PgTableSource second(m_url);
    // Both windows opened the empty table and each added a score; both save.
    const auto score = [](const char* student) {
        return std::vector<Value>{Value(), Value::text("语文"), Value::text(student), Value::real(90.5),
                                  Value::text(student)};
    };
    QCOMPARE(first.save("tblExam", adding(schema, {score("张三")}), nullptr).kind, SaveResult::Kind::Saved);
    QCOMPARE(second.save("tblExam", adding(schema, {score("李四")}), nullptr).kind, SaveResult::Kind::Saved);
    const std::vector<std::vector<Value>> rows = rowsOf(m_url, "tblExam");
    QCOMPARE(rows.size(), std::size_t(2));
    QCOMPARE(rows[0][0], Value::integer(1));
    QCOMPARE(rows[0][2], Value::text("张三"));
    QCOMPARE(rows[1][0], Value::integer(2));
    QCOMPARE(rows[1][2], Value::text("李四"));
}

void tst_PgTableSource::largeTableIsReadWholeAndInOrder_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("removedFrom"); // ids removedFrom..removedTo are deleted (0: none)
    QTest::addColumn<int>("removedTo");
    QTest::addColumn<bool>("oneConnectionOnly"); // the server lets the source have no second one
    QTest::newRow("small: one statement") << 1000 << 0 << 0 << false;
    QTest::newRow("large: in parts") << 60000 << 0 << 0 << false;
    QTest::newRow("large, a part's range empty") << 60000 << 15001 << 30000 << false;
    QTest::newRow("large, no further connection") << 60000 << 0 << 0 << true;
}

void tst_PgTableSource::largeTableIsReadWholeAndInOrder()
{
    QFETCH(int, rows);
    QFETCH(int, removedFrom);
    QFETCH(int, removedTo);
    QFETCH(bool, oneConnectionOnly);
    std::string url = m_url;
    if (oneConnectionOnly) {
        // Superusers are not held to a database's connection limit: the source is a clerk.
        QVERIFY2(m_server.execute(databaseName(), "DO $$ BEGIN CREATE ROLE clerk LOGIN; EXCEPTION WHEN "
                                                  "duplicate_object THEN NULL; END $$; "
                                                  "GRANT CREATE ON SCHEMA public TO clerk"),
                 qPrintable(m_server.problem()));
        url.replace(url.find("quillon@"), 8, "clerk@");
    }
    PgTableSource source(url);
    QVERIFY(source.read("tblClass")); // makes the schema
    QVERIFY2(
        m_server.execute(databaseName(), "INSERT INTO \"tblClass\" (id, \"班级名称\") SELECT g, '班' || g "
                                         "FROM generate_series(1, " +
                                             std::to_string(rows) + ") g"),
        qPrintable(m_server.problem()));
    if (removedFrom)
        QVERIFY(m_server.execute(databaseName(), "DELETE FROM \"tblClass\" WHERE id BETWEEN " +
                                                     std::to_string(removedFrom) + " AND " +
                                                     std::to_string(removedTo)));
    if (oneConnectionOnly)
        QVERIFY(m_server.execute(databaseName(), "ALTER DATABASE " + databaseName() + " CONNECTION LIMIT 1"));

    for (int round = 0; round < 2; ++round) { // the further connections are made, then kept
        std::unique_ptr<store::Recordset> read = source.read("tblClass");
        QVERIFY(read);
        const int expected = rows - (removedFrom ? removedTo - removedFrom + 1 : 0);
        QCOMPARE(read->recordCount(), expected);
        int id = 0;
        for (std::size_t k = 0; k < read->storage().rowCount(); ++k) {
            id = id + 1 == removedFrom ? removedTo + 1 : id + 1;
            if (read->storage().value(k, 0) != Value::integer(id) ||
                read->storage().value(k, 1) != Value::text("班" + std::to_string(id)))
                QFAIL(qPrintable(QStringLiteral("row %1 is not the row of id %2").arg(k).arg(id)));
        }
    }
}

void tst_PgTableSource::partsOfAReadShareOneSnapshot()
{
    constexpr int Rows = 60000;
    PgTableSource source(m_url);
    QVERIFY(source.read("tblStudent"));
    QVERIFY(m_server.execute(databaseName(), "INSERT INTO \"tblStudent\" (id, \"年龄\") SELECT g, 0 FROM "
                                             "generate_series(1, " +
                                                 std::to_string(Rows) + ") g"));
    // Another run moves one year from the last student to the first, again and again, each time
    // in one statement: the ages always add up to 0, in the first part's rows and the last's.
    std::atomic<bool> done{false};
    std::atomic<int> moves{0};
    std::thread mover([&] {
        database::PgConnection other(m_url);
        while (!done) {
            other.exec("UPDATE \"tblStudent\" SET \"年龄\" = \"年龄\" + CASE id WHEN 1 THEN 1 ELSE -1 END "
                       "WHERE id IN (1, " +
                       std::to_string(Rows) + ")");
            ++moves;
        }
    });
    const int age = shippedSchema("tblStudent").indexOf("年龄");
    int inconsistent = 0;
    for (int read = 0; read < 20; ++read) {
        std::unique_ptr<store::Recordset> students = source.read("tblStudent");
        const store::ColumnTable& rows = students->storage();
        if (rows.rowCount() != std::size_t(Rows) ||
            rows.value(0, std::size_t(age)).asInteger() +
                    rows.value(Rows - 1, std::size_t(age)).asInteger() !=
                0)
            ++inconsistent;
    }
    done = true;
    mover.join();
    QVERIFY(moves > 20); // the other run wrote while the reads went on
    QCOMPARE(inconsistent, 0);
}

void tst_PgTableSource::furtherConnectionsCloseWhenUnused()
{
    using namespace std::chrono_literals;
    const database::PgConnection first(m_url);
    database::ReadConnections connections(first, 200ms);
    for (database::PgConnection* connection : connections.take(2))
        QCOMPARE(connection->exec("SELECT 1").rows(), 1);
    QTest::qWait(400); // in use: kept however long
    QCOMPARE(connections.held(), std::size_t(2));
    connections.release();
    QTRY_COMPARE_WITH_TIMEOUT(connections.held(), std::size_t(0), 5000);
    // Taken again, they are made anew.
    QCOMPARE(connections.take(1).front()->exec("SELECT 1").rows(), 1);
    connections.release();
}

void tst_PgTableSource::addressWithPasswordIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("in the URL") << "postgresql://clerk:s3cr3t@localhost/school";
    QTest::newRow("as a URL parameter") << "postgresql://clerk@localhost/school?password=s3cr3t";
    QTest::newRow("as a key") << "host=localhost dbname=school password=s3cr3t";
}

void tst_PgTableSource::addressWithPasswordIsRefused()
{
    QFETCH(QString, address);
    QCOMPARE(database::addressProblem(address.toStdString()), database::AddressProblem::HoldsPassword);
    try {
        PgTableSource source(address.toStdString());
        QFAIL("an address with a password was taken");
    } catch (const store::StoreError& error) {
        QCOMPARE(error.kind(), store::ErrorKind::Unreadable);
        QVERIFY(!QString::fromUtf8(error.what()).contains(QStringLiteral("s3cr3t")));
        QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("password")));
    }
    QCOMPARE(database::addressProblem("postgresql://clerk@localhost/school"), database::AddressProblem::None);
}

void tst_PgTableSource::stoppedServerGivesAnErrorAndTheNextCallWorks()
{
    const store::Schema& schema = shippedSchema("tblClass");
    PgTableSource source(m_url);
    QCOMPARE(source.save("tblClass", adding(schema, {classRow(0, "A")}), nullptr).kind,
             SaveResult::Kind::Saved);

    QVERIFY2(m_server.stop(), qPrintable(m_server.problem()));
    for (const bool saving : {true, false}) {
        try {
            if (saving)
                source.save("tblClass", adding(schema, {classRow(0, "B")}), nullptr);
            else
                source.read("tblClass");
            QFAIL("no error without a server");
        } catch (const store::StoreError& error) {
            QCOMPARE(error.kind(), store::ErrorKind::Unreadable);
            QCOMPARE(error.file(), std::string("tblClass"));
            QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("database")), error.what());
        }
    }

    QVERIFY2(m_server.restart(), qPrintable(m_server.problem()));
    // The same source connects again; the failed save left nothing.
    QCOMPARE(source.save("tblClass", adding(schema, {classRow(0, "C")}), nullptr).kind,
             SaveResult::Kind::Saved);
    const std::vector<std::vector<Value>> expected{classRow(1, "A"), classRow(2, "C")};
    QCOMPARE(rowsOf(m_url, "tblClass"), expected);
}

QUILLON_POSTGRES_TEST_MAIN(tst_PgTableSource)
#include "tst_pgtablesource.moc"

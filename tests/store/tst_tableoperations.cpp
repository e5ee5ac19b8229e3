// The store object and the table operations over real table files in a scratch program
// folder: opening, looking up, deleting rows, saving, the id rule and the program folder.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/Recordset.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"
#include "support/StoreTestSupport.h"

#include <functional>
#include <memory>

using store::Db;
using store::ErrorKind;
using store::Recordset;
using store::StoreError;
using store::Value;

// Lets a Value be a data column for addColumn and QFETCH. It has to stand outside of any namespace
// and before the first use of the type in a column.
Q_DECLARE_METATYPE(store::Value)

namespace {

using testsupport::errorOf;

using testsupport::visibleIds;

// Gives a null pointer when the table has no file. Tests that use the result without a check rely
// on the copied test tables.
std::unique_ptr<Recordset> open(const char* table)
{
    return Db().OpenXMl(table);
}

// Midnight of the given day: all fields after the day are 0.
Value date(int y, int m, int d)
{
    return Value::dateTime(store::DateTime{y, m, d, 0, 0, 0, 0, 0});
}

} // namespace

// Each test works on fresh copies of the table files and goes through the store's public calls:
// open a recordset, change it in memory, save it, then open it again to see what reached the file.
// The program folder is a process-wide setting, so init() points it at the copies and cleanup()
// puts it back.
class tst_TableOperations : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appPathIsTheExecutableFolderUnlessPointedElsewhere();
    void tablePathStaysInTheProgramFolder();
    void openXMl_data();
    void openXMl();
    void openXMlReadsAfreshEveryTime();
    void openXMlRefusesAnUnreadableFile();
    void storeObjectComesBackAfterCloseStore();
    void getFieldValue_data();
    void getFieldValue();
    void getFieldValueTakesAnyValueAsKey_data();
    void getFieldValueTakesAnyValueAsKey();
    void getFieldValueNamesUnknownColumns();
    void deleteRows_data();
    void deleteRows();
    void deleteRowsCommitsEarlierChanges();
    void nextId_data();
    void nextId();
    void saveXml_data();
    void saveXml();
    void roundTripShowsTheChangeAndNothingElse();
    void saveXmlWritesPendingChanges();
    void failedSaveIsReported();

private:
    // Builds the path by hand instead of asking the store, so that tablePath() can be checked
    // against it.
    QString tableFile(const QString& table) const
    {
        return m_dir->path() + QLatin1Char('/') + table + QStringLiteral(".xml");
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TableOperations::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QDir source(testsupport::testDataPath(QStringLiteral("tables")));
    const QStringList files = source.entryList({QStringLiteral("*.xml")}, QDir::Files);
    // Without this check a wrong test data path would show up only later, as tables that seem to
    // be missing.
    QVERIFY(!files.isEmpty());
    for (const QString& name : files)
        QVERIFY(QFile::copy(source.filePath(name), m_dir->filePath(name)));
    store::setAppPathForTesting(m_dir->path().toStdString());
}

void tst_TableOperations::cleanup()
{
    // The empty path brings back the default folder. The store object is released before the
    // scratch folder is deleted.
    store::setAppPathForTesting(std::string());
    store::CloseStore();
    m_dir.reset();
}

void tst_TableOperations::appPathIsTheExecutableFolderUnlessPointedElsewhere()
{
    // init() passed the folder without a slash at the end, and the line after this check passes it
    // with one. Both must give exactly one, because file names are appended directly to the
    // result.
    QCOMPARE(QString::fromStdString(store::AppPath()), m_dir->path() + QLatin1Char('/'));
    store::setAppPathForTesting(m_dir->path().toStdString() + "/");
    QCOMPARE(QString::fromStdString(store::AppPath()), m_dir->path() + QLatin1Char('/'));
    store::setAppPathForTesting(std::string());
    QCOMPARE(QString::fromStdString(store::AppPath()),
             QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

void tst_TableOperations::tablePathStaysInTheProgramFolder()
{
    QCOMPARE(QString::fromStdString(store::tablePath("tblStudent")), tableFile(QStringLiteral("tblStudent")));
    // Refused are an empty name, the parent folder, both kinds of path separator and a drive
    // prefix. The backslash and the colon count on each platform, even where they would be legal
    // in a file name.
    for (const char* name : {"", "..", "../tblStudent", "sub/tblStudent", "sub\\tblStudent", "C:tblStudent"})
        QCOMPARE(errorOf([&] { store::tablePath(name); }), ErrorKind::Unreadable);
}

void tst_TableOperations::openXMl_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QList<int>>("rowIds");

    QTest::newRow("rows") << "tblStudent" << true << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    // The rows come as they stand in the file, and nextId() depends on that, since it looks at the
    // last row and not at the largest id.
    QTest::newRow("file order, not id order") << "tblIds" << true << QList<int>{1, 5, 2};
    QTest::newRow("no rows") << "tblSubject" << true << QList<int>{};
    // A table without a file is no error: OpenXMl returns null, while an unreadable file makes it
    // throw.
    QTest::newRow("missing file") << "tblUser" << false << QList<int>{};
    QTest::newRow("name is case-exact") << "tblstudent" << false << QList<int>{};
}

void tst_TableOperations::openXMl()
{
    QFETCH(QString, table);
    QFETCH(bool, exists);
    QFETCH(QList<int>, rowIds);

    std::unique_ptr<Recordset> rs = Db().OpenXMl(table.toStdString());
    // A null pointer is the sign for a missing file, so it must appear in exactly the rows marked
    // as not existing.
    QCOMPARE(rs != nullptr, exists);
    if (!rs)
        return;
    QVERIFY(rs->isOpen());
    QCOMPARE(rs->recordCount(), rowIds.size());
    // An empty table is at its end right after opening, so a loop that runs until atEnd() does
    // nothing.
    QCOMPARE(rs->atEnd(), rowIds.isEmpty());
    if (!rowIds.isEmpty())
        QCOMPARE(rs->field("id").asInteger(), rowIds.first()); // positioned on the first row
    QCOMPARE(visibleIds(*rs), rowIds);
}

void tst_TableOperations::openXMlReadsAfreshEveryTime()
{
    // Both are opened before the first one is changed. Neither the new name nor the deletion is
    // saved, so they must stay in that one recordset.
    std::unique_ptr<Recordset> first = open("tblClass");
    std::unique_ptr<Recordset> second = open("tblClass");
    first->setField("班级名称", Value::text("改名"));
    first->deleteCurrent();
    QCOMPARE(second->field("班级名称"), Value::text("一班")); // independent copies
    QCOMPARE(second->recordCount(), 3);

    // Another table file put in place is what the next open sees.
    QVERIFY(QFile::remove(tableFile(QStringLiteral("tblClass"))));
    QVERIFY(QFile::copy(tableFile(QStringLiteral("tblIds")), tableFile(QStringLiteral("tblClass"))));
    std::unique_ptr<Recordset> third = open("tblClass");
    QCOMPARE(visibleIds(*third), (QList<int>{1, 5, 2}));

    QVERIFY(QFile::remove(tableFile(QStringLiteral("tblClass"))));
    // Null again as soon as the file is gone, so no earlier content is served from memory.
    QVERIFY(!open("tblClass"));
}

void tst_TableOperations::openXMlRefusesAnUnreadableFile()
{
    // The text breaks off inside a start tag, so it is not well-formed XML.
    QVERIFY(testsupport::writeAll(tableFile(QStringLiteral("tblBroken")), "<xml><s:Schema"));
    // Caught by hand instead of with errorOf(), because the test looks at the file name in the
    // error and not at its kind. Without QFAIL the test would pass if nothing was thrown.
    try {
        open("tblBroken");
        QFAIL("a broken table file was opened");
    } catch (const StoreError& error) {
        QVERIFY(QString::fromStdString(error.file()).endsWith(QStringLiteral("tblBroken.xml")));
    }
}

void tst_TableOperations::storeObjectComesBackAfterCloseStore()
{
    // The address is compared only while the object lives; after CloseStore() it must not be used
    // any more.
    store::clsCurrentDb* db = &Db();
    QCOMPARE(&Db(), db); // one shared instance
    store::CloseStore();
    store::CloseStore(); // releasing twice is harmless
    // Db() has to create the object again on demand. cleanup() counts on this too, as it releases
    // the store after each row.
    std::unique_ptr<Recordset> rs = Db().OpenXMl("tblIds");
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 3);
}

void tst_TableOperations::getFieldValue_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("key");
    QTest::addColumn<Value>("expected");

    const QString s = QStringLiteral("tblStudent");
    // A default Value means "no value". It is the expected result both for a lookup that finds no
    // row and for a row whose result column is empty.
    const Value none;
    QTest::newRow("exact key") << s << "名字"
                               << "学号"
                               << "2024001" << Value::text("张三");
    // Spaces around the key are dropped before comparing. DeleteRows does not do this, as its own
    // rows show.
    QTest::newRow("key with surrounding spaces") << s << "名字"
                                                 << "学号"
                                                 << "  2024001 " << Value::text("张三");
    // The stored number has spaces around it, so the lookup trims the stored side as well as the
    // key.
    QTest::newRow("stored key with spaces") << s << "名字"
                                            << "学号"
                                            << "2024002" << Value::text("李四");
    // The table holds both Ab01 and ab01, so ignoring case would return a student for this key,
    // and the wrong one for some others.
    QTest::newRow("letter case differs") << s << "名字"
                                         << "学号"
                                         << "AB01" << none;
    QTest::newRow("letter case exact") << s << "名字"
                                       << "学号"
                                       << "ab01" << Value::text("OBrien");
    // The rows with ids 3 and 5 share this number, and the lookup stops at the first.
    QTest::newRow("duplicate key: first in file order") << s << "名字"
                                                        << "学号"
                                                        << "2024003" << Value::text("王五");
    // The stored number begins with a tab. Only spaces are trimmed, so the key must contain the
    // tab as well, as in the next row.
    QTest::newRow("tabs are not trimmed") << s << "名字"
                                          << "学号"
                                          << "tab01" << none;
    QTest::newRow("tab in the key too") << s << "名字"
                                        << "学号"
                                        << "\ttab01 " << Value::text("Tab");
    // A row without a number is not the same as one with an empty number, so an empty key does not
    // find it.
    QTest::newRow("no value never matches an empty key") << s << "名字"
                                                         << "学号"
                                                         << "" << none;
    // The key is one space and is trimmed to empty text. That matches the row whose column holds
    // empty text, but not a row without a value.
    QTest::newRow("empty text is a value") << s << "名字"
                                           << "性别"
                                           << " " << Value::text("无学号");
    // The key is text, so the number 19 in the column is compared by its written form.
    QTest::newRow("number column by its text") << s << "名字"
                                               << "年龄"
                                               << "19" << Value::text("赵六");
    QTest::newRow("result keeps its type (number)") << s << "年龄"
                                                    << "学号"
                                                    << "2024001" << Value::integer(18);
    QTest::newRow("result keeps its type (date)") << s << "出生年月日"
                                                  << "学号"
                                                  << "2024001" << date(2006, 3, 1);
    // The row is found but has no date, so the result looks the same as when nothing matches. A
    // caller cannot tell the two apart.
    QTest::newRow("matching row without a result value") << s << "出生年月日"
                                                         << "学号"
                                                         << "Ab01" << none;
    QTest::newRow("no match") << s << "名字"
                              << "学号"
                              << "9999999" << none;
    QTest::newRow("table without rows") << "tblSubject"
                                        << "科目"
                                        << "id"
                                        << "1" << none;
    QTest::newRow("table without a file") << "tblUser"
                                          << "Password"
                                          << "UserName"
                                          << "admin" << none;
    // Without a file there are no columns to check the names against, so the result is no value
    // and not an error. A table that exists without rows does report unknown columns.
    QTest::newRow("unknown column of a missing table") << "tblUser"
                                                       << "NoSuch"
                                                       << "NoSuch"
                                                       << "x" << none;
}

void tst_TableOperations::getFieldValue()
{
    QFETCH(QString, table);
    QFETCH(QString, result);
    QFETCH(QString, keyColumn);
    QFETCH(QString, key);
    QFETCH(Value, expected);

    const Value found = store::GetFieldValue(table.toStdString(), result.toStdString(),
                                             keyColumn.toStdString(), key.toStdString());
    QCOMPARE(found, expected);
}

void tst_TableOperations::getFieldValueTakesAnyValueAsKey_data()
{
    QTest::addColumn<Value>("key");
    QTest::addColumn<Value>("expected");

    // The key is turned into text before the comparison, so a whole number finds its id.
    QTest::newRow("whole number") << Value::integer(2) << Value::text("二班");
    // 3.0 has to become "3" as text; written as "3.0" it would not match the id.
    QTest::newRow("real number") << Value::real(3.0) << Value::text("三班");
    QTest::newRow("text with spaces") << Value::text(" 1 ") << Value::text("一班");
    // A key without a value matches nothing.
    QTest::newRow("no value") << Value() << Value();
}

void tst_TableOperations::getFieldValueTakesAnyValueAsKey()
{
    QFETCH(Value, key);
    QFETCH(Value, expected);
    QCOMPARE(store::GetFieldValue("tblClass", "班级名称", "id", key), expected);
}

void tst_TableOperations::getFieldValueNamesUnknownColumns()
{
    // First an unknown key column, then an unknown result column.
    QCOMPARE(errorOf([] { store::GetFieldValue("tblStudent", "名字", "StudentNo", "2024001"); }),
             ErrorKind::UnknownColumn);
    QCOMPARE(errorOf([] { store::GetFieldValue("tblStudent", "Name", "学号", "2024001"); }),
             ErrorKind::UnknownColumn);
    // There is no row to compare, yet the unknown column is still reported, so the names are
    // checked apart from the search.
    QCOMPARE(errorOf([] { store::GetFieldValue("tblSubject", "Name", "id", "1"); }),
             ErrorKind::UnknownColumn);
}

void tst_TableOperations::deleteRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<int>>("remaining");

    const QString s = QStringLiteral("tblStudent");
    // Removes all matching rows, here ids 3 and 5, where the lookup would stop at the first.
    QTest::newRow("every duplicate") << s << "学号"
                                     << "2024003" << QList<int>{1, 2, 4, 6, 7, 8};
    // The value is taken as it is. A lookup with the same key would find id 1; here nothing is
    // deleted.
    QTest::newRow("leading space is not trimmed") << s << "学号"
                                                  << " 2024001" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("stored spaces must be given") << s << "学号"
                                                 << "2024002" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    // Only with its stored spaces does the number match, and then id 2 goes. Being stricter than
    // the lookup keeps a loosely typed key from deleting rows.
    QTest::newRow("stored spaces given") << s << "学号"
                                         << " 2024002 " << QList<int>{1, 3, 4, 5, 6, 7, 8};
    // Deletes id 6 and leaves the row with ab01 alone.
    QTest::newRow("letter case exact") << s << "学号"
                                       << "Ab01" << QList<int>{1, 2, 3, 4, 5, 7, 8};
    QTest::newRow("letter case differs") << s << "学号"
                                         << "AB01" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("no value never matches") << s << "学号"
                                            << "" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    // Id 4 holds empty text in this column and is deleted. Rows without a value there stay.
    QTest::newRow("empty text matches, no value does not") << s << "性别"
                                                           << "" << QList<int>{1, 2, 3, 5, 6, 7, 8};
    // Ids 1 and 3 hold the number 18, compared by its text as in the lookup.
    QTest::newRow("number column by its text") << s << "年龄"
                                               << "18" << QList<int>{2, 4, 5, 6, 7, 8};
    QTest::newRow("no match") << s << "名字"
                              << "孙八" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("table without rows") << "tblSubject"
                                        << "科目"
                                        << "数学" << QList<int>{};
}

void tst_TableOperations::deleteRows()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QList<int>, remaining);

    // Read before opening, to show at the end that the deletion took place in memory only. A
    // caller has to save with SaveXml to make it last.
    const QByteArray before = testsupport::readAll(tableFile(table));
    std::unique_ptr<Recordset> rs = Db().OpenXMl(table.toStdString());
    QVERIFY(rs);
    store::DeleteRows(*rs, column.toStdString(), value.toStdString());
    // The recordset is left behind its last row, so a caller must move before reading a field
    // again.
    QVERIFY(rs->atEnd());
    // The deletions are already committed, so they can no longer be taken back as pending changes.
    QVERIFY(!rs->table().hasPendingChanges());
    QCOMPARE(visibleIds(*rs), remaining);
    QCOMPARE(testsupport::readAll(tableFile(table)), before); // the file is not written
}

void tst_TableOperations::deleteRowsCommitsEarlierChanges()
{
    std::unique_ptr<Recordset> rs = open("tblStudent");
    // One changed row and one new row, both still pending when DeleteRows is called. Its commit
    // covers the whole recordset, so these go through together with the deletion.
    rs->setField("名字", Value::text("张三丰"));
    rs->addNew();
    rs->setField("id", Value::integer(9));
    store::DeleteRows(*rs, "学号", "Ab01");
    QVERIFY(!rs->table().hasPendingChanges());
    QCOMPARE(visibleIds(*rs), (QList<int>{1, 2, 3, 4, 5, 7, 8, 9}));
    // Required, because DeleteRows left the recordset at its end.
    rs->moveFirst();
    QCOMPARE(rs->field("名字"), Value::text("张三丰"));
    QCOMPARE(errorOf([&] { store::DeleteRows(*rs, "StudentNo", "1"); }), ErrorKind::UnknownColumn);
}

void tst_TableOperations::nextId_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("deleteId");
    QTest::addColumn<qint64>("expected");

    // The ids are 1, 5, 2 in file order. The rule is the last row's id plus one, so the answer is
    // 3, not 6.
    QTest::newRow("last row, not the largest id") << "tblIds"
                                                  << "" << qint64(3);
    QTest::newRow("ids 1, 2, 3") << "tblClass"
                                 << "" << qint64(4);
    // The last row is then id 2, so the deleted id 3 is given out again.
    QTest::newRow("after deleting the last id") << "tblClass"
                                                << "3" << qint64(3);
    // A gap in the middle is not filled: the last row is still id 3, so the next one is 4.
    QTest::newRow("after deleting a middle id") << "tblClass"
                                                << "2" << qint64(4);
    QTest::newRow("table without rows") << "tblSubject"
                                        << "" << qint64(1);
}

void tst_TableOperations::nextId()
{
    QFETCH(QString, table);
    QFETCH(QString, deleteId);
    QFETCH(qint64, expected);

    std::unique_ptr<Recordset> rs = Db().OpenXMl(table.toStdString());
    // The deletion is saved and the table opened anew, so the id is worked out from what the file
    // holds and not from the recordset that did the deleting.
    if (!deleteId.isEmpty()) {
        store::DeleteRows(*rs, "id", deleteId.toStdString());
        store::SaveXml(*rs, table.toStdString());
        rs = Db().OpenXMl(table.toStdString());
    }
    QCOMPARE(store::nextId(*rs), expected);

    // A new row takes the id; the one after it counts on from there.
    rs->addNew();
    rs->setField("id", Value::integer(expected));
    QCOMPARE(store::nextId(*rs), expected + 1);
    // 0 plus one gives 1, even though the table may already have a row with that id. The id must
    // therefore be taken before addNew(), not after it.
    rs->addNew(); // a last row without an id counts as 0
    QCOMPARE(store::nextId(*rs), qint64(1));
}

void tst_TableOperations::saveXml_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("replaces an existing file") << "tblClass";
    QTest::newRow("creates a missing file") << "tblNew";
}

void tst_TableOperations::saveXml()
{
    QFETCH(QString, target);

    std::unique_ptr<Recordset> source = open("tblIds");
    // The target name need not be the table that was opened: the recordset from tblIds is written
    // to another file, either over tblClass or as a new one.
    store::SaveXml(*source, target.toStdString());
    std::unique_ptr<Recordset> reopened = Db().OpenXMl(target.toStdString());
    QVERIFY(reopened);
    QCOMPARE(visibleIds(*reopened), (QList<int>{1, 5, 2}));
    // Compared first, because the loop below uses the same index for both tables.
    QCOMPARE(reopened->table().rows.size(), source->table().rows.size());
    for (std::size_t row = 0; row < source->table().rows.size(); ++row)
        QCOMPARE(reopened->table().rows[row].values, source->table().rows[row].values);
    QCOMPARE(reopened->columns().size(), source->columns().size());

    // Nothing else is left beside the table (no temporary file).
    const QStringList names = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        QVERIFY2(name.endsWith(QStringLiteral(".xml")), qPrintable(name));
}

void tst_TableOperations::roundTripShowsTheChangeAndNothingElse()
{
    std::unique_ptr<Recordset> before = open("tblStudent");
    std::unique_ptr<Recordset> rs = open("tblStudent");
    // Positions count from 0, so this is the second row, the one with id 2. The comparison below
    // makes its exception for row == 1 for the same reason.
    rs->moveTo(1);
    rs->setField("名字", Value::text("李四四"));
    rs->setField("出生年月日", date(2007, 2, 1));
    const std::int64_t id = store::nextId(*rs); // taken before the new row becomes the last one
    rs->addNew();
    rs->setField("id", Value::integer(id));
    rs->setField("学号", Value::text("2024009"));
    // Text goes into a number column here; after the save it must be read back as the number 16.
    rs->setField("年龄", Value::text("16"));
    rs->updateBatch();
    store::SaveXml(*rs, "tblStudent");

    std::unique_ptr<Recordset> after = open("tblStudent");
    const store::Table& a = after->table();
    const store::Table& b = before->table();
    QCOMPARE(a.rows.size(), b.rows.size() + 1);
    QVERIFY(!a.hasPendingChanges());
    for (std::size_t c = 0; c < b.schema.columns.size(); ++c) {
        // Name, type and the stored type attributes of each column must survive, so that a save
        // does not change the table's layout along with its data.
        QCOMPARE(a.schema.columns[c].name, b.schema.columns[c].name);
        QCOMPARE(a.schema.columns[c].type, b.schema.columns[c].type);
        QCOMPARE(a.schema.columns[c].datatypeAttributes, b.schema.columns[c].datatypeAttributes);
    }
    for (std::size_t row = 0; row < b.rows.size(); ++row) {
        // Starts from a copy of the old row and alters just the two edited columns, 名字 at index 2
        // and 出生年月日 at index 9. A change in another cell makes the comparison fail.
        std::vector<Value> expected = b.rows[row].values;
        if (row == 1) {
            expected[2] = Value::text("李四四");
            expected[9] = date(2007, 2, 1);
        }
        QCOMPARE(a.rows[row].values, expected);
    }
    after->moveLast();
    // The last id was 8, so nextId() gave 9.
    QCOMPARE(after->field("id"), Value::integer(9));
    QCOMPARE(after->field("学号"), Value::text("2024009"));
    QCOMPARE(after->field("年龄"), Value::integer(16));
    // This column was not set in the new row. It must come back as no value and not as empty text,
    // since lookups and deletions treat the two differently.
    QVERIFY(after->field("名字").isNull());
}

void tst_TableOperations::saveXmlWritesPendingChanges()
{
    // Saved without committing: a reader takes the changed values and leaves deleted rows out.
    std::unique_ptr<Recordset> rs = open("tblClass");
    // One change of each kind: row 1 edited, row 2 deleted, row 4 added. updateBatch() is left out
    // on purpose, so all three are still pending when the table is saved.
    rs->setField("班级名称", Value::text("一班甲"));
    rs->moveNext();
    rs->deleteCurrent();
    rs->addNew();
    rs->setField("id", Value::integer(4));
    rs->setField("班级名称", Value::text("四班"));
    store::SaveXml(*rs, "tblClass");

    std::unique_ptr<Recordset> after = open("tblClass");
    QCOMPARE(visibleIds(*after), (QList<int>{1, 3, 4}));
    after->moveFirst();
    QCOMPARE(after->field("班级名称"), Value::text("一班甲"));
    // GetFieldValue takes a table name and not the recordset, so it shows that lookups see the new
    // row and no longer find the deleted one.
    QCOMPARE(store::GetFieldValue("tblClass", "班级名称", "id", "4"), Value::text("四班"));
    QCOMPARE(store::GetFieldValue("tblClass", "班级名称", "id", "2"), Value());
}

void tst_TableOperations::failedSaveIsReported()
{
    std::unique_ptr<Recordset> rs = open("tblIds");

    // A folder standing where the table file should be cannot be replaced.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("tblBlocked.xml")));
    QCOMPARE(errorOf([&] { store::SaveXml(*rs, "tblBlocked"); }), ErrorKind::WriteRefused);
    // The failed save must not have removed the folder to make room.
    QVERIFY(QFileInfo(tableFile(QStringLiteral("tblBlocked"))).isDir());

    // A program folder that is gone.
    store::setAppPathForTesting(m_dir->path().toStdString() + "/missing");
    QCOMPARE(errorOf([&] { store::SaveXml(*rs, "tblIds"); }), ErrorKind::WriteRefused);
    // Put back before the last case, which needs the real tblIds file to show that it stays
    // unchanged.
    store::setAppPathForTesting(m_dir->path().toStdString());

    // A closed recordset would empty the table: refused, the file stays.
    const QByteArray before = testsupport::readAll(tableFile(QStringLiteral("tblIds")));
    // After closing, the recordset has no rows or columns to write. The refusal has to come before
    // the file is touched, which the byte comparison below confirms.
    rs->close();
    QCOMPARE(errorOf([&] { store::SaveXml(*rs, "tblIds"); }), ErrorKind::WriteRefused);
    QCOMPARE(testsupport::readAll(tableFile(QStringLiteral("tblIds"))), before);
}

// A QCoreApplication is enough for these tests, and one is needed, because applicationDirPath()
// depends on it.
QTEST_GUILESS_MAIN(tst_TableOperations)
#include "tst_tableoperations.moc"

// The five tables that ship with the program, and the demo tables beside them: their
// columns and types, their rows, the initial account, and that the store reads them and
// writes them back byte for byte.

#include "app/PasswordHash.h"
#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/Table.h"
#include "store/clsCurrentDb.h"
#include "support/StoreTestSupport.h"

#include <QHash>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

// Checks the shipped and demo XML tables themselves, so an edit to a data file can fail here
// without any change to the code. Most cases go through openIn, which points the store at one
// folder, opens a table by name and clears the override again, and then look at the resulting
// recordset. The layout and rewrite cases work on the raw bytes of each file instead. The cases
// compare in memory and save nothing back to the data folders. This list drives the cases that
// visit each table.
const QStringList TableNames = {QStringLiteral("tblClass"), QStringLiteral("tblSubject"),
                                QStringLiteral("tblStudent"), QStringLiteral("tblExam"),
                                QStringLiteral("tblUser")};

QString shippedDir()
{
    // The build has to define the macro as a plain string literal, since QStringLiteral does not
    // take a variable.
    return QStringLiteral(QUILLON_SHIPPED_DATA_DIR);
}
QString demoDir()
{
    return shippedDir() + QStringLiteral("/demo");
}

// Returns the attribute's value as the file declares it, or an empty string if the column lacks
// it. Callers use that to compare optional attributes and to make a missing length count as 0.
QString declared(const store::Column& column, const char* name)
{
    for (const auto& attribute : column.datatypeAttributes) {
        if (attribute.name == name)
            return QString::fromStdString(attribute.value);
    }
    return {};
}

// Gives the store type expected for a declared dt:type. Whatever is not listed, including
// "string", expects Text, so a column with a new type needs its own branch here.
store::ColumnType columnTypeOf(const QString& dtType)
{
    if (dtType == QLatin1String("int"))
        return store::ColumnType::Int32;
    if (dtType == QLatin1String("float"))
        return store::ColumnType::Double;
    if (dtType == QLatin1String("dateTime"))
        return store::ColumnType::DateTime;
    return store::ColumnType::Text;
}

std::unique_ptr<store::Recordset> openIn(const QString& folder, const QString& table)
{
    // The application path is state shared by the whole process, so it is overridden just for this
    // open and cleared before returning. That lets a case open tables from both folders one after
    // the other. Callers check the returned pointer before using it.
    store::setAppPathForTesting(testsupport::toStd(folder));
    auto recordset = store::Db().OpenXMl(testsupport::toStd(table));
    store::setAppPathForTesting({});
    return recordset;
}

// Reads from the row the recordset currently stands on, so the caller has to position it first, by
// opening, filtering or moving.
QString text(const store::Recordset& recordset, const char* column)
{
    return QString::fromStdString(recordset.field(column).toText());
}

void addEveryFile()
{
    QTest::addColumn<QString>("path");
    for (const QString& folder : {shippedDir(), demoDir()}) {
        for (const QString& table : TableNames) {
            const QString path = folder + QLatin1Char('/') + table + QStringLiteral(".xml");
            // The prefix keeps the row names apart: "tblClass" is the shipped file and
            // "demo/tblClass" the demo one. Two folders and five tables give ten rows.
            QTest::newRow(qPrintable((folder == demoDir() ? QStringLiteral("demo/") : QString()) + table))
                << path;
        }
    }
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and repeats it for every row that
// one adds. Each case opens its own tables, so the order of the slots does not matter.
class tst_ShippedTables : public QObject {
    Q_OBJECT

private slots:
    void declaresColumnsInOrder_data();
    void declaresColumnsInOrder();
    void onlyUserTableHasRows_data();
    void onlyUserTableHasRows();
    void adminPasswordIsHashed();
    void filesHaveThePlatformLayout_data();
    void filesHaveThePlatformLayout();
    void rewriteLeavesFilesUnchanged_data();
    void rewriteLeavesFilesUnchanged();
    void demoTablesDeclareTheShippedColumns_data();
    void demoTablesDeclareTheShippedColumns();
    void demoRowsReferToEachOther();
    void demoAccountsLogIn_data();
    void demoAccountsLogIn();
};

void tst_ShippedTables::declaresColumnsInOrder_data()
{
    QTest::addColumn<QString>("table");
    // The parts are split at blanks, so a column name listed here must not contain one. The third
    // part is given just for 出生年月日, the one column with an rs:dbtype.
    QTest::addColumn<QStringList>("columns"); // "name dt:type [rs:dbtype]"

    QTest::newRow("tblClass") << "tblClass" << QStringList{"id int", "班级名称 string"};
    QTest::newRow("tblSubject") << "tblSubject" << QStringList{"id int", "科目 string"};
    QTest::newRow("tblStudent") << "tblStudent"
                                << QStringList{"id int",          "学号 string",
                                               "名字 string",     "性别 string",
                                               "年龄 int",        "联系电话 string",
                                               "家庭地址 string", "民族 string",
                                               "籍贯 string",     "出生年月日 dateTime variantdate",
                                               "ClassID string"};
    QTest::newRow("tblExam") << "tblExam"
                             << QStringList{"id int", "科目 string", "学生 string", "分数 float",
                                            "学号 string"};
    QTest::newRow("tblUser") << "tblUser"
                             << QStringList{"id int", "UserName string", "Password string", "UserID int",
                                            "UserLevel int"};
}

void tst_ShippedTables::declaresColumnsInOrder()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);

    const auto recordset = openIn(shippedDir(), table);
    QVERIFY(recordset);
    // Compared before the loop, because a table with fewer columns than listed would be asked for
    // a column it does not have.
    QCOMPARE(recordset->fieldCount(), columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        const QStringList expected = columns[i].split(QLatin1Char(' '));
        const store::Column& column = recordset->column(i);
        QCOMPARE(QString::fromStdString(column.name), expected[0]);
        QCOMPARE(QString::fromStdString(column.xmlName), expected[0]); // written under its own name
        QCOMPARE(declared(column, "dt:type"), expected[1]);
        // value(2) yields an empty string when the list has no third part, which equals what
        // declared() returns for an absent attribute. So a column with an unexpected rs:dbtype
        // fails as well.
        QCOMPARE(declared(column, "rs:dbtype"), expected.value(2));
        QCOMPARE(column.type, columnTypeOf(expected[1]));
        // A text column without dt:maxLength fails too, because the empty string converts to 0.
        if (expected[1] == QLatin1String("string"))
            QVERIFY(declared(column, "dt:maxLength").toInt() > 0);
    }
    if (table == QLatin1String("tblStudent"))
        QCOMPARE(recordset->fieldIndex("学号"),
                 1); // the grid reads the student number from the second column
    // Position 2 is Password in the column list above.
    if (table == QLatin1String("tblUser"))
        QVERIFY(declared(recordset->column(2), "dt:maxLength").toInt() >= 128); // room for an argon2id string
}

void tst_ShippedTables::onlyUserTableHasRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rows");
    // tblUser ships with the initial account; the other tables start empty.
    for (const QString& table : TableNames)
        QTest::newRow(qPrintable(table)) << table << (table == QLatin1String("tblUser") ? 1 : 0);
}

void tst_ShippedTables::onlyUserTableHasRows()
{
    QFETCH(QString, table);
    QFETCH(int, rows);
    const auto recordset = openIn(shippedDir(), table);
    QVERIFY(recordset);
    QCOMPARE(recordset->recordCount(), rows);
    // A freshly opened recordset stands on its first row, or at the end if it has none.
    QCOMPARE(recordset->atEnd(), rows == 0);
    // Reading a table must not mark anything as changed, and the shipped rows must not be stored
    // as unsaved edits.
    QVERIFY(!recordset->table().hasPendingChanges());
}

void tst_ShippedTables::adminPasswordIsHashed()
{
    const auto users = openIn(shippedDir(), QStringLiteral("tblUser"));
    QVERIFY(users);
    QCOMPARE(users->recordCount(), 1);
    QCOMPARE(text(*users, "id"), QStringLiteral("1"));
    QCOMPARE(text(*users, "UserName"), QStringLiteral("admin"));
    QCOMPARE(text(*users, "UserID"), QStringLiteral("1"));
    QCOMPARE(text(*users, "UserLevel"), QStringLiteral("1"));

    // The stored text must carry the argon2id prefix and must not contain the password. The checks
    // after it accept the right password, and refuse one that differs in the case of a letter and
    // an empty one.
    const QString stored = text(*users, "Password");
    QVERIFY(!stored.contains(QStringLiteral("admin")));
    QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(app::isHashedPassword(stored));
    QVERIFY(app::verifyPassword(QStringLiteral("admin"), stored));
    QVERIFY(!app::verifyPassword(QStringLiteral("Admin"), stored));
    QVERIFY(!app::verifyPassword(QString(), stored));
}

void tst_ShippedTables::filesHaveThePlatformLayout_data()
{
    addEveryFile();
}

void tst_ShippedTables::filesHaveThePlatformLayout()
{
    QFETCH(QString, path);
    const QByteArray bytes = testsupport::readAll(path);
    // The start is compared byte for byte, including the tabs, the single quotes, the CRLF line
    // ends and the order of the namespaces.
    QVERIFY(bytes.startsWith("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
                             "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
                             "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
                             "\txmlns:z='#RowsetSchema'>\r\n"
                             "<s:Schema id='RowsetSchema'>\r\n"
                             "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n"));
    QVERIFY(bytes.endsWith("</rs:data>\r\n</xml>"));
    // Each CRLF also contains an LF, so equal counts mean that no line ends in a bare LF.
    QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
    QVERIFY(!bytes.contains('"'));
    // The number of column declarations is the yardstick for the next three counts. If one column
    // lacks one of these attributes, that count falls short; tblClass with its two columns needs
    // two of each.
    const int columns = int(bytes.count("<s:AttributeType "));
    QCOMPARE(int(bytes.count(" rs:nullable='true' rs:write='true'>")), columns);
    QCOMPARE(int(bytes.count(" rs:precision='0'")), columns);
    QCOMPARE(int(bytes.count("rs:maybenull='false'/>")), columns);
    // An empty table still has its data element, with the opening and closing tags on separate
    // lines.
    if (!bytes.contains("<z:row "))
        QVERIFY(bytes.contains("<rs:data>\r\n</rs:data>"));
    // This element would mark rows as inserted but not yet committed, which finished data files
    // must not hold.
    QVERIFY(!bytes.contains("rs:insert"));
}

void tst_ShippedTables::rewriteLeavesFilesUnchanged_data()
{
    addEveryFile();
}

void tst_ShippedTables::rewriteLeavesFilesUnchanged()
{
    QFETCH(QString, path);
    const QByteArray bytes = testsupport::readAll(path);
    // Stops at an empty read, before the parser is given nothing to work on.
    QVERIFY(!bytes.isEmpty());
    // Parses from a view of `bytes` without copying it, so the array has to stay alive during the
    // call. Both reading and writing happen in memory, and the file on disk is not touched.
    const store::Table table =
        store::readTable(std::string_view(bytes.constData(), bytes.size()), testsupport::toStd(path));
    const std::string written = store::writeTable(table, testsupport::toStd(path));
    // A difference here would mean that the first save of a table also changes parts of the file
    // that nobody edited.
    QCOMPARE(QByteArray::fromStdString(written), bytes);
}

// Both row limits are inclusive, so tblUser with 3 and 3 must have exactly three accounts.
void tst_ShippedTables::demoTablesDeclareTheShippedColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("minimumRows");
    QTest::addColumn<int>("maximumRows");
    QTest::newRow("tblClass") << "tblClass" << 3 << 10;
    QTest::newRow("tblSubject") << "tblSubject" << 4 << 10;
    QTest::newRow("tblStudent") << "tblStudent" << 8 << 12;
    QTest::newRow("tblExam") << "tblExam" << 15 << 30;
    QTest::newRow("tblUser") << "tblUser" << 3 << 3;
}

void tst_ShippedTables::demoTablesDeclareTheShippedColumns()
{
    QFETCH(QString, table);
    QFETCH(int, minimumRows);
    QFETCH(int, maximumRows);
    const auto shipped = openIn(shippedDir(), table);
    const auto demo = openIn(demoDir(), table);
    QVERIFY(shipped);
    QVERIFY(demo);
    // The loop takes its length from the shipped table and indexes the demo one with it, so the
    // counts have to agree first.
    QCOMPARE(demo->fieldCount(), shipped->fieldCount());
    for (int i = 0; i < shipped->fieldCount(); ++i) {
        QCOMPARE(demo->column(i).name, shipped->column(i).name);
        // Compares the attributes as declared, not just the resulting types, so a different
        // maximum length or flag in a demo file fails too.
        QVERIFY(demo->column(i).attributeTypeAttributes == shipped->column(i).attributeTypeAttributes);
        QVERIFY(demo->column(i).datatypeAttributes == shipped->column(i).datatypeAttributes);
    }
    QVERIFY(demo->recordCount() >= minimumRows);
    QVERIFY(demo->recordCount() <= maximumRows);

    // Ids run 1, 2, 3, ... in file order, so the next new row continues the sequence.
    for (int row = 0; row < demo->recordCount(); ++row)
        QCOMPARE(demo->valueAt(row, demo->fieldIndex("id")), store::Value::integer(row + 1));
}

void tst_ShippedTables::demoRowsReferToEachOther()
{
    const auto classes = openIn(demoDir(), QStringLiteral("tblClass"));
    const auto subjects = openIn(demoDir(), QStringLiteral("tblSubject"));
    const auto students = openIn(demoDir(), QStringLiteral("tblStudent"));
    const auto exams = openIn(demoDir(), QStringLiteral("tblExam"));
    QVERIFY(classes && subjects && students && exams);

    // The references are compared as text because the two sides differ in type: id is an int
    // column in tblClass, while ClassID in tblStudent is a string.
    QSet<QString> classIds;
    for (classes->moveFirst(); !classes->atEnd(); classes->moveNext())
        classIds.insert(text(*classes, "id"));
    QSet<QString> subjectNames;
    for (subjects->moveFirst(); !subjects->atEnd(); subjects->moveNext())
        subjectNames.insert(text(*subjects, "科目"));

    QSet<QString> studentNumbers;
    QSet<QString> studentNames;
    QHash<QString, QString> studentNumberOf;
    for (students->moveFirst(); !students->atEnd(); students->moveNext()) {
        const QString classId = text(*students, "ClassID");
        QVERIFY2(classIds.contains(classId), qPrintable(classId));
        QVERIFY(!studentNumbers.contains(text(*students, "学号")));
        studentNumbers.insert(text(*students, "学号"));
        // Exam rows name a student by 名字, so names have to be unique as well as numbers. A second
        // student of the same name would overwrite the first in studentNumberOf.
        QVERIFY(!studentNames.contains(text(*students, "名字")));
        studentNames.insert(text(*students, "名字"));
        studentNumberOf.insert(text(*students, "名字"), text(*students, "学号"));
        QCOMPARE(students->field("出生年月日").kind(), store::Value::Kind::DateTime);
        QCOMPARE(students->field("年龄").kind(), store::Value::Kind::Integer);
    }

    // One score per student and subject, naming both by their text.
    QSet<QString> pairs;
    // Runs after the subjects and students are collected, because each exam row is looked up in
    // those sets.
    for (exams->moveFirst(); !exams->atEnd(); exams->moveNext()) {
        QVERIFY(subjectNames.contains(text(*exams, "科目")));
        QVERIFY(studentNames.contains(text(*exams, "学生")));
        // An exam row carries both the name and the number of its student, and the two must belong
        // to the same row of tblStudent.
        QCOMPARE(studentNumberOf.value(text(*exams, "学生")), text(*exams, "学号"));
        // The key joins student and subject, so a student may appear once for each subject but not
        // twice for the same one.
        const QString pair = text(*exams, "学生") + QLatin1Char('/') + text(*exams, "科目");
        QVERIFY2(!pairs.contains(pair), qPrintable(pair));
        pairs.insert(pair);
        QCOMPARE(exams->field("分数").kind(), store::Value::Kind::Real);
    }
}

void tst_ShippedTables::demoAccountsLogIn_data()
{
    // The level column is text because it is compared with what text() returns, and it serves for
    // both UserLevel and UserID.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("level");
    QTest::newRow("admin") << "admin"
                           << "admin"
                           << "1";
    QTest::newRow("teacher") << "teacher"
                             << "teacher"
                             << "2";
    QTest::newRow("student") << "student"
                             << "student"
                             << "3";
}

void tst_ShippedTables::demoAccountsLogIn()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, level);
    const auto users = openIn(demoDir(), QStringLiteral("tblUser"));
    QVERIFY(users);
    // The filter leaves just the rows with this user name, so the count below also shows that the
    // name is unique. The fields are then read from that row without moving first.
    users->setFilter("UserName", store::Value::text(testsupport::toStd(user)));
    QCOMPARE(users->recordCount(), 1);
    const QString stored = text(*users, "Password");
    QVERIFY(app::isHashedPassword(stored));
    // In the demo data the password is the same word as the user name, so it must not show up in
    // the stored hash.
    QVERIFY(!stored.contains(password));
    QVERIFY(app::verifyPassword(password, stored));
    QCOMPARE(text(*users, "UserLevel"), level);
    QCOMPARE(text(*users, "UserID"), level);
}

// Reading tables and checking passwords needs no windows, so a core application without a GUI is
// enough.
QTEST_GUILESS_MAIN(tst_ShippedTables)
#include "tst_shippedtables.moc"

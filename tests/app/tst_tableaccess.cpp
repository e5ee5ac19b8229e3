// The save that every window makes through the table access: a save that could not keep the
// version it replaced (a file named "backup" in the data folder where the backup folder would go)
// still saves the table, and the user is told once per run and table; a save that keeps its
// backup says nothing. A save of a window's changes onto a table that went away, was damaged or
// lost a column since the window read it tells what opening it would tell, and writes nothing.
// Real tables in a fresh data folder, the message box stood in for.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/TableAccess.h"
#include "store/AppPath.h"
#include "store/Recordset.h"
#include "store/clsCurrentDb.h"
#include "support/MessageRecorder.h"
#include "support/StoreTestSupport.h"

#include <memory>

using testsupport::toStd;

namespace {

const QString Told = QStringLiteral("表已保存,但无法保留备份: ");

// Opens the table, sets the second field of its first row to `text` and saves it as a window does.
bool saveWithFirstField(const std::string& table, const std::string& text)
{
    std::unique_ptr<store::Recordset> recordset = app::openTableOrExplain(table);
    if (!recordset)
        return false;
    recordset->setField(1, store::Value::text(text));
    recordset->updateBatch();
    return app::saveTableOrExplain(*recordset, table);
}

QString firstFieldOf(const std::string& table)
{
    std::unique_ptr<store::Recordset> recordset = store::Db().OpenXMl(table);
    return recordset ? QString::fromStdString(recordset->field(1).toText()) : QString();
}

} // namespace

class TestTableAccess : public QObject {
    Q_OBJECT

private slots:
    void saveThatKeepsNoBackupSaysSoOncePerTable();
    void changesOntoAnUnusableTableAreToldAsAtOpening_data();
    void changesOntoAnUnusableTableAreToldAsAtOpening();
};

void TestTableAccess::saveThatKeepsNoBackupSaysSoOncePerTable()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString& table : {QStringLiteral("tblClass.xml"), QStringLiteral("tblStudent.xml")})
        QVERIFY(QFile::copy(testsupport::testDataPath(QStringLiteral("tables/") + table),
                            folder.filePath(table)));
    store::setAppPathForTesting(toStd(folder.path()));
    testsupport::MessageRecorder messages;

    // Kept: nothing to say.
    QVERIFY(saveWithFirstField("tblStudent", "2026901"));
    QCOMPARE(messages.count(), 0);
    QVERIFY(QDir(folder.filePath(QStringLiteral("backup"))).removeRecursively());

    const QString blocker = folder.filePath(QStringLiteral("backup"));
    QVERIFY(testsupport::writeAll(blocker, "a file where the folder would go"));
    QVERIFY(saveWithFirstField("tblClass", "一班甲"));
    QCOMPARE(firstFieldOf("tblClass"), QStringLiteral("一班甲"));
    QCOMPARE(messages.count(), 1);
    QVERIFY2(messages.prompt(0).startsWith(Told), qPrintable(messages.prompt(0)));
    QVERIFY2(messages.prompt(0).contains(blocker), qPrintable(messages.prompt(0)));
    QCOMPARE(messages.style(0), int(app::MsgInformation));

    // The same table again: saved, not told again; another table: told once for it.
    QVERIFY(saveWithFirstField("tblClass", "一班乙"));
    QCOMPARE(firstFieldOf("tblClass"), QStringLiteral("一班乙"));
    QCOMPARE(messages.count(), 1);
    QVERIFY(saveWithFirstField("tblStudent", "2026902"));
    QVERIFY(saveWithFirstField("tblStudent", "2026903"));
    QCOMPARE(firstFieldOf("tblStudent"), QStringLiteral("2026903"));
    QCOMPARE(messages.count(), 2);
    QVERIFY2(messages.prompt(1).startsWith(Told), qPrintable(messages.prompt(1)));

    store::setAppPathForTesting(std::string());
    store::CloseStore();
}

void TestTableAccess::changesOntoAnUnusableTableAreToldAsAtOpening_data()
{
    QTest::addColumn<QByteArray>("content"); // what the file holds by the save; empty: gone
    QTest::newRow("gone") << QByteArray();
    QTest::newRow("damaged") << QByteArray("<xml><rs:data>");
    // Declared without 班级名称, the column the window works with.
    QTest::newRow("without a column") << QByteArray(
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
        "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' xmlns:rs='urn:schemas-microsoft-com:rowset' "
        "xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
        "<s:AttributeType name='id' rs:number='1'><s:datatype dt:type='int' dt:maxLength='4'/>"
        "</s:AttributeType></s:ElementType></s:Schema><rs:data><z:row id='1'/></rs:data></xml>");
}

void TestTableAccess::changesOntoAnUnusableTableAreToldAsAtOpening()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("tblClass.xml"));
    QVERIFY(QFile::copy(testsupport::testDataPath(QStringLiteral("tables/tblClass.xml")), path));
    store::setAppPathForTesting(toStd(folder.path()));
    testsupport::MessageRecorder messages;

    std::unique_ptr<store::Recordset> classes = app::openTableOrExplain("tblClass", {"id", "班级名称"});
    QVERIFY(classes);
    classes->addNew();
    classes->setField("id", store::Value::integer(4));
    classes->setField("班级名称", store::Value::text("四班"));
    classes->update();
    QVERIFY(QFile::remove(path));
    if (!content.isEmpty())
        QVERIFY(testsupport::writeAll(path, content));
    QVERIFY(!app::openTableOrExplain("tblClass", {"id", "班级名称"}));
    QCOMPARE(messages.count(), 1);
    const QString atOpening = messages.prompt(0);
    messages.clear();

    const app::SavedChanges saved = app::saveChangesOrExplain(*classes, "tblClass", {}, {"id", "班级名称"});
    QCOMPARE(int(saved.outcome), int(app::SavedChanges::Outcome::Failed));
    QVERIFY(!saved.fresh);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.prompt(0), atOpening);
    QCOMPARE(QFile::exists(path), !content.isEmpty());
    if (!content.isEmpty())
        QCOMPARE(testsupport::readAll(path), content);

    store::setAppPathForTesting(std::string());
    store::CloseStore();
}

QTEST_MAIN(TestTableAccess)
#include "tst_tableaccess.moc"

// The run's choice of where the tables are (app::useDatabase, app::useTableFiles) holds for the
// whole run: after 重新登陆 that could not start a new run, the store object made anew reads
// from the same place, and a database that cannot be reached is told to the user, never
// answered from the table files beside the program. Driven through the real main window's menu;
// the database is an address where no server listens, so no server is needed.

#include <QtTest>

#include <QAction>

#include "app/DatabaseSource.h"
#include "app/LoginState.h"
#include "app/TableMessages.h"
#include "database/PgTableSource.h"
#include "store/FileTableSource.h"
#include "store/StoreError.h"
#include "store/clsCurrentDb.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProcessRecorder;

namespace {

// A socket folder that does not exist: every connection fails at once.
const QString Unreachable = QStringLiteral("postgresql://quillon@%2Ftmp%2Fquillon-no-server-here/register");

} // namespace

class TestDatabaseSource : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void choiceHoldsAfterReLoginThatCannotStart_data();
    void choiceHoldsAfterReLoginThatCannotStart();
    void unreachableDatabaseIsToldAndNoFileIsRead();

private:
    void reLoginThatCannotStart();

    std::unique_ptr<testsupport::ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
};

void TestDatabaseSource::init()
{
    m_folder = std::make_unique<testsupport::ProgramFolder>();
    m_folder->copyShippedTables();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("1"));
}

void TestDatabaseSource::cleanup()
{
    app::useTableFiles();
    store::CloseStore();
    testsupport::resetLoginState();
    m_messages.reset();
    m_folder.reset();
}

void TestDatabaseSource::reLoginThatCannotStart()
{
    ProcessRecorder process(false);
    std::unique_ptr<app::mdiFrm> main = testsupport::showMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    auto* reLogin = main->findChild<QAction*>(QStringLiteral("mnu_LoginAgain"));
    QVERIFY(reLogin);
    reLogin->trigger();
    QCOMPARE(process.newRunsStarted(), 1);
    QCOMPARE(process.exitCalls(), 0);
    QCOMPARE(m_messages->count(), 1); // the new run could not start; this one goes on
}

void TestDatabaseSource::choiceHoldsAfterReLoginThatCannotStart_data()
{
    QTest::addColumn<bool>("onDatabase");
    QTest::newRow("database") << true;
    QTest::newRow("table files") << false;
}

void TestDatabaseSource::choiceHoldsAfterReLoginThatCannotStart()
{
    QFETCH(bool, onDatabase);
    if (onDatabase) {
        QString problem;
        QVERIFY2(app::useDatabase(Unreachable, &problem), qPrintable(problem));
    }
    QCOMPARE(dynamic_cast<database::PgTableSource*>(&store::Db().source()) != nullptr, onDatabase);
    reLoginThatCannotStart();
    QCOMPARE(dynamic_cast<database::PgTableSource*>(&store::Db().source()) != nullptr, onDatabase);
    QCOMPARE(dynamic_cast<store::FileTableSource*>(&store::Db().source()) != nullptr, !onDatabase);
    QCOMPARE(app::databaseInUse().isEmpty(), !onDatabase);
}

void TestDatabaseSource::unreachableDatabaseIsToldAndNoFileIsRead()
{
    QString problem;
    QVERIFY2(app::useDatabase(Unreachable, &problem), qPrintable(problem));
    reLoginThatCannotStart();
    // tblClass.xml lies readable in the program folder: a read from it would succeed.
    try {
        store::Db().OpenXMl("tblClass");
        QFAIL("the table was read although its database cannot be reached");
    } catch (const store::StoreError& error) {
        QCOMPARE(error.kind(), store::ErrorKind::Unreadable);
        const QString told = app::tableProblemMessage("tblClass", error);
        QVERIFY2(
            told.contains(QStringLiteral("数据库 postgresql://quillon@/tmp/quillon-no-server-here/register")),
            qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("cannot connect")), qPrintable(told));
    }
}

QTEST_MAIN(TestDatabaseSource)
#include "tst_databasesource.moc"

/*
 * Swaps process-wide state of the program for test versions and puts it back afterwards: the
 * application path for a temporary folder, the process service for counters, the login state for
 * its logged-out values. Tables reach the folder as copies of the shipped files or as rows written
 * for the test. The objects that hold a replacement must outlive the windows that use it.
 */
#include "support/GuiTestSupport.h"

#include "app/LoginState.h"
#include "store/AppPath.h"
#include "support/TableRows.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace testsupport {

ProgramFolder::ProgramFolder()
{
    QVERIFY2(m_dir.isValid(), "cannot make a temporary program folder");
    store::setAppPathForTesting(m_dir.path().toStdString());
}

// Runs before m_dir's own destructor removes the folder, so the application path changes while the
// folder still exists.
ProgramFolder::~ProgramFolder() { store::setAppPathForTesting({}); }

QString ProgramFolder::path() const { return m_dir.path() + QLatin1Char('/'); }

QString ProgramFolder::file(const QString& name) const { return path() + name; }

void ProgramFolder::copyShippedTable(const QString& table) const
{
    const QString target = file(table + QStringLiteral(".xml"));
    // QFile::copy() refuses to overwrite, so an earlier copy has to go first; when there is none,
    // the failed removal is ignored.
    QFile::remove(target);
    QVERIFY2(QFile::copy(shippedTablePath(table), target),
             qPrintable(QStringLiteral("cannot copy ") + table));
    // The copy takes over the source's permissions, and a read-only source would leave a table
    // that tests cannot save.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

void ProgramFolder::copyShippedTables() const
{
    for (const char* table : {"tblClass", "tblSubject", "tblStudent", "tblExam", "tblUser"})
        copyShippedTable(QString::fromLatin1(table));
}

void writeUserTable(const ProgramFolder& folder, const std::vector<Account>& accounts)
{
    // Ids count from 1 in the order of the accounts, and an account's level fills both UserID and
    // UserLevel.
    std::vector<TableRow> rows;
    std::int64_t id = 1;
    for (const Account& account : accounts)
        rows.push_back({{"id", store::Value::integer(id++)},
                        {"UserName", textOf(account.name)},
                        {"Password", textOf(account.storedPassword)},
                        {"UserID", account.level},
                        {"UserLevel", account.level}});
    writeTableRows(folder.file(QStringLiteral("tblUser.xml")), QStringLiteral("tblUser"), rows);
}

ProcessRecorder::ProcessRecorder(bool newRunStarts) : m_newRunStarts(newRunStarts)
{
    // Both functions hold `this`, so the destructor has to put the previous service back; nested
    // recorders must end in reverse order.
    m_previous = app::setProcessService({
        [this](int exitStatus) {
            ++m_exitCalls;
            m_lastExitStatus = exitStatus;
        },
        [this] {
            ++m_newRuns;
            return m_newRunStarts;
        },
    });
}

ProcessRecorder::~ProcessRecorder() { app::setProcessService(m_previous); }

std::unique_ptr<app::mdiFrm> showMainWindow(app::ChildWindowRegistry windows)
{
    auto main = std::make_unique<app::mdiFrm>(std::move(windows));
    main->show();
    main->activateWindow();
    return main;
}

void resetLoginState()
{
    app::setLoginOk(false);
    app::setCurrentUserLevel(QString());
    app::setCurrentUserName(QString());
}

} // namespace testsupport

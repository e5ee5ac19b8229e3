#include "support/GuiTestSupport.h"

#include "app/LoginState.h"
#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/Recordset.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace testsupport {

namespace {

QString shippedTable(const QString& table)
{
    return QStringLiteral(QUILLON_SHIPPED_DATA_DIR) + QLatin1Char('/') + table + QStringLiteral(".xml");
}

store::Value textValue(const QString& text) { return store::Value::text(text.toStdString()); }

} // namespace

ProgramFolder::ProgramFolder()
{
    QVERIFY2(m_dir.isValid(), "cannot make a temporary program folder");
    store::setAppPathForTesting(m_dir.path().toStdString());
}

ProgramFolder::~ProgramFolder() { store::setAppPathForTesting({}); }

QString ProgramFolder::path() const { return m_dir.path() + QLatin1Char('/'); }

QString ProgramFolder::file(const QString& name) const { return path() + name; }

void ProgramFolder::copyShippedTable(const QString& table) const
{
    const QString target = file(table + QStringLiteral(".xml"));
    QFile::remove(target);
    QVERIFY2(QFile::copy(shippedTable(table), target), qPrintable(QStringLiteral("cannot copy ") + table));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

void ProgramFolder::copyShippedTables() const
{
    for (const char* table : {"tblClass", "tblSubject", "tblStudent", "tblExam", "tblUser"})
        copyShippedTable(QString::fromLatin1(table));
}

void writeUserTable(const ProgramFolder& folder, const std::vector<Account>& accounts)
{
    store::Recordset users(store::readTableFile(shippedTable(QStringLiteral("tblUser")).toStdString()));
    while (users.recordCount() > 0) {
        users.moveFirst();
        users.deleteCurrent();
    }
    std::int64_t id = 1;
    for (const Account& account : accounts) {
        users.addNew();
        users.setField("id", store::Value::integer(id));
        users.setField("UserName", textValue(account.name));
        users.setField("Password", textValue(account.storedPassword));
        users.setField("UserID", account.level);
        users.setField("UserLevel", account.level);
        users.update();
        ++id;
    }
    users.updateBatch();
    store::writeTableFile(users.table(), folder.file(QStringLiteral("tblUser.xml")).toStdString());
}

ProcessRecorder::ProcessRecorder(bool newRunStarts) : m_newRunStarts(newRunStarts)
{
    m_previous = app::setProcessService({
        [this](int) { ++m_exitCalls; },
        [this] {
            ++m_newRuns;
            return m_newRunStarts;
        },
    });
}

ProcessRecorder::~ProcessRecorder() { app::setProcessService(m_previous); }

void resetLoginState()
{
    app::setLoginOk(false);
    app::setCurrentUserLevel(QString());
}

} // namespace testsupport

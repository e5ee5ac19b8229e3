#include "app/DatabaseSource.h"

#include "app/modIni.h"
#include "database/PgTableSource.h"
#include "store/clsCurrentDb.h"

#include <memory>

namespace app {

namespace {

QString& shownDatabase()
{
    static QString shown;
    return shown;
}

} // namespace

QString databaseAddress(const std::optional<QString>& commandLineUrl)
{
    if (commandLineUrl)
        return *commandLineUrl;
    return ReadIniWhole(QStringLiteral("Url"), QString(), QString(), QStringLiteral("Database")).trimmed();
}

bool useDatabase(const QString& url, QString* problem)
{
    const std::string address = url.toStdString();
    switch (database::addressProblem(address)) {
    case database::AddressProblem::HoldsPassword:
        if (problem)
            *problem = QStringLiteral(
                "数据库地址中不能包含密码,请把密码写在 ~/.pgpass 中,或使用服务器自身的身份验证。");
        return false;
    case database::AddressProblem::Unreadable:
        if (problem)
            *problem = QStringLiteral("无法识别数据库地址,请按 postgresql://用户@主机/数据库 的格式填写。");
        return false;
    case database::AddressProblem::None:
        break;
    }
    shownDatabase() = QString::fromStdString(database::PgTableSource(address).shownAddress());
    // Every store object of the run reads the database, also the one made anew after 重新登陆
    // when the new run could not start: a server that cannot be reached is told at each read,
    // never answered from the table files.
    store::setSourceFactory([address] { return std::make_unique<database::PgTableSource>(address); });
    return true;
}

void useTableFiles()
{
    store::setSourceFactory(nullptr);
    shownDatabase().clear();
}

QString databaseInUse()
{
    return shownDatabase();
}

} // namespace app

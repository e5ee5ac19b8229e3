/*
 * Builds the Chinese texts shown when a table cannot be used, a value is refused or a record
 * conflicts. The table messages share one way of naming the table, by its database when one is in
 * use and otherwise by its file path, and turn the store's error kind into a phrase. The functions
 * only return text; showing it is left to the caller.
 */
#include "app/TableMessages.h"

#include "app/DatabaseSource.h"

#include "store/StoreError.h"
#include "store/Table.h"
#include "store/clsCurrentDb.h"

#include <QDir>
#include <QStringList>

namespace app {

namespace {

QString reasonOf(store::ErrorKind kind)
{
    using store::ErrorKind;
    // With no default case, a compiler that checks enum switches can point out a kind added later
    // without a phrase; such a kind would reach the empty string below.
    switch (kind) {
    case ErrorKind::Unreadable:
        return QStringLiteral("无法打开或读取该文件");
    case ErrorKind::Malformed:
        return QStringLiteral("文件内容已损坏,不是完整的数据表");
    case ErrorKind::NotATableFile:
        return QStringLiteral("该文件不是数据表文件");
    case ErrorKind::UnknownColumn:
        return QStringLiteral("数据表缺少程序需要的列");
    case ErrorKind::BadValue:
        return QStringLiteral("数据表中有列类型不能保存的值");
    case ErrorKind::NoCurrentRow:
        return QStringLiteral("没有当前记录");
    case ErrorKind::WriteRefused:
        return QStringLiteral("无法写入该文件,原文件未改动");
    case ErrorKind::Unsupported:
        return QStringLiteral("程序不能写回这种格式的数据表");
    case ErrorKind::Busy:
        return QStringLiteral("其他用户正在保存该表,请稍后重试");
    }
    return QString();
}

} // namespace

QString tableFilePath(const std::string& table)
{
    // On a database the table has no file: it is named with its database.
    if (const QString database = databaseInUse(); !database.isEmpty())
        return QStringLiteral("%1(数据库 %2)").arg(QString::fromStdString(table), database);
    return QDir::toNativeSeparators(QString::fromStdString(store::tablePath(table)));
}

QString tableMissingMessage(const std::string& table)
{
    return QStringLiteral("找不到数据表文件 %1,请与管理员联系!").arg(tableFilePath(table));
}

QString tableProblemMessage(const std::string& table, const store::StoreError& error)
{
    // Both texts go in through one arg call, so a "%2" inside a path is not taken for a
    // placeholder.
    QString message =
        QStringLiteral("数据表文件 %1 不能使用:%2。").arg(tableFilePath(table), reasonOf(error.kind()));
    if (!error.problem().empty())
        message += QStringLiteral("\r\n(%1)").arg(QString::fromStdString(error.problem()));
    return message;
}

QString tableUnusableMessage(const std::string& table, const store::StoreError& error)
{
    bool missing = false;
    // An unreadable table may simply be gone, so it is opened once more to tell the two apart: a
    // false result counts as missing, while a throw leaves the flag false and the original error
    // is reported.
    if (error.kind() == store::ErrorKind::Unreadable) {
        try {
            missing = !store::Db().OpenXMl(table);
        } catch (const store::StoreError&) {
        }
    }
    return missing ? tableMissingMessage(table) : tableProblemMessage(table, error);
}

QString refusedValueMessage(const QString& fieldName, const QString& typed, const store::Column& column,
                            const store::StoreError& error)
{
    Q_UNUSED(error);
    // Tested before isNumberType, so a whole-number column gets the stricter wording even if both
    // tests accept it.
    if (store::isWholeNumberType(column.type))
        return QStringLiteral("%1 必须是整数,“%2”不能保存,请重新输入!").arg(fieldName, typed);
    if (store::isNumberType(column.type))
        return QStringLiteral("%1 必须是数字,“%2”不能保存,请重新输入!").arg(fieldName, typed);
    // A declared length above 0 decides the wording before the date test does.
    if (const std::int64_t maxLength = column.declaredMaxLength(); maxLength > 0)
        return QStringLiteral("%1 最多只能输入 %2 个字符,请重新输入!").arg(fieldName).arg(maxLength);
    if (column.type == store::ColumnType::DateTime || column.type == store::ColumnType::Date)
        return QStringLiteral("%1 必须是日期,“%2”不能保存,请重新输入!").arg(fieldName, typed);
    return QStringLiteral("%1 不能保存“%2”,请重新输入!").arg(fieldName, typed);
}

QString conflictMessage(const store::Schema& schema, const std::vector<store::Value>& row)
{
    // The columns a user knows a row by, in the order they are named; the id when none is there.
    static const char* const naming[] = {"学号", "名字", "学生", "科目", "班级名称", "UserName"};
    QStringList parts;
    for (const char* name : naming) {
        const int column = schema.indexOf(name);
        // Columns absent from the schema, beyond the end of a short row or null are skipped: 学号 7
        // with a null 名字 gives just "学号: 7".
        if (column >= 0 && std::size_t(column) < row.size() && !row[std::size_t(column)].isNull())
            parts << QStringLiteral("%1: %2").arg(QString::fromUtf8(name),
                                                  QString::fromStdString(row[std::size_t(column)].toText()));
    }
    // The id is added only when no naming column gave a text.
    if (const int id = schema.indexOf("id"); parts.isEmpty() && id >= 0 && std::size_t(id) < row.size())
        parts << QStringLiteral("id: %1").arg(QString::fromStdString(row[std::size_t(id)].toText()));
    QString message = QStringLiteral("该记录已被其他用户修改,请刷新后重试。");
    if (!parts.isEmpty())
        message += QStringLiteral("\r\n") + parts.join(QLatin1Char(' '));
    return message;
}

} // namespace app

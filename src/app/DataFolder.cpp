#include "app/DataFolder.h"

#include "store/AppPath.h"
#include "store/AtomicFile.h"
#include "store/StoreError.h"
#include "store/TableBackups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace app {

namespace {

const QStringList TableFiles = {QStringLiteral("tblClass.xml"), QStringLiteral("tblSubject.xml"),
                                QStringLiteral("tblStudent.xml"), QStringLiteral("tblExam.xml"),
                                QStringLiteral("tblUser.xml")};

const QString DataOption = QStringLiteral("--data");

// The user's own copy of a shipped table: writable by them whatever the shipped file's mode (an
// installed copy may be read-only), readable by others except the table of password hashes, and
// never more open than that, also while it is written.
bool copyShippedTable(const QString& source, const QString& target)
{
    QFile shipped(source);
    if (!shipped.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = shipped.readAll();
    if (shipped.error() != QFileDevice::NoError)
        return false;
    const mode_t mode = store::isPrivateTableName(QFileInfo(target).fileName().toStdString()) ? 0600 : 0644;
    try {
        store::writeFileAtomically(QFile::encodeName(target).toStdString(),
                                   std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                   store::NewFileAccess{mode});
    } catch (const store::StoreError&) {
        return false;
    }
    return true;
}

} // namespace

std::optional<QString> dataFolderArgument(const QStringList& arguments, QString* error)
{
    // Argument 0 is the program's own name. The first --data found decides, and later ones are not
    // looked at.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == DataOption) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                if (error)
                    *error = QStringLiteral("选项 --data 后面需要数据文件夹的路径。");
                return std::nullopt;
            }
            return arguments[i + 1];
        }
        if (argument.startsWith(DataOption + QLatin1Char('='))) {
            // For "--data=/tmp/x" the option is 6 characters long, so the folder starts at index
            // 7, after the equals sign.
            const QString folder = argument.mid(DataOption.size() + 1);
            if (folder.isEmpty()) {
                if (error)
                    *error = QStringLiteral("选项 --data 后面需要数据文件夹的路径。");
                return std::nullopt;
            }
            return folder;
        }
    }
    // The error text is left untouched here, which is how a caller tells an absent option from one
    // without a folder.
    return std::nullopt;
}

bool useDataFolder(const QString& folder, const QString& shippedFolder, QString* problem)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    QDir dir(absolute);
    if (!dir.exists() && !QDir().mkpath(absolute)) {
        if (problem)
            *problem = QStringLiteral("无法建立数据文件夹 %1。").arg(QDir::toNativeSeparators(absolute));
        return false;
    }
    bool holdsATable = false;
    for (const QString& table : TableFiles)
        holdsATable = holdsATable || QFileInfo::exists(dir.filePath(table));
    // Filled on first start only: a table missing later is a fault to report, not to paper
    // over with an empty one.
    if (!holdsATable) {
        for (const QString& table : TableFiles) {
            const QString source = QDir(shippedFolder).filePath(table);
            const QString target = dir.filePath(table);
            if (!copyShippedTable(source, target)) {
                if (problem)
                    *problem = QStringLiteral("无法把数据表 %1 复制到数据文件夹 %2。")
                                   .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(absolute));
                return false;
            }
        }
    }
    store::setProgramFolder(QDir(absolute).absolutePath().toStdString());
    return true;
}

} // namespace app

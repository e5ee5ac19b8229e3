/*
 * Maps errno values to a Chinese sentence, grouping those a user would treat alike; unlisted
 * numbers fall to the default, which quotes the given text.
 */
#include "app/WriteFailureText.h"

#include <cerrno>

namespace app {

QString writeFailureReason(int systemError, const QString& problem)
{
    switch (systemError) {
    case ENOENT:
        return QStringLiteral("文件夹不存在。");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹。");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("没有在该文件夹中写入的权限。");
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform defines EDQUOT; an exhausted quota reads as a full disk.
    case EDQUOT:
#endif
        return QStringLiteral("磁盘空间不足。");
    case EEXIST:
        return QStringLiteral("已有同名的文件。");
    default:
        return QStringLiteral("写入失败(%1)。").arg(problem);
    }
}

} // namespace app

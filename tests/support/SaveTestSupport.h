#pragma once

// Helpers for the tests of the save path: a process id that no running process has, the
// entries of a folder with its hidden temporary files, and a file's status. Qt Core only.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace savetest {

// The id of a process that has ended and been reaped, as a killed save's is; -1 when no
// process could be started.
inline pid_t endedProcessId()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return pid;
}

// Every entry of the folder, hidden ones included, by name.
inline QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The temporary files that saves of `file` (a name) leave in the folder while they write.
inline QStringList temporariesIn(const QString& folder, const QString& file)
{
    return entriesIn(folder).filter(QRegularExpression(
        QStringLiteral("^\\.") + QRegularExpression::escape(file) + QStringLiteral("\\.tmp-[0-9]+-[0-9]+$")));
}

// The name a save of `file` by process `pid` gives its temporary file.
inline QString temporaryName(const QString& file, pid_t pid, int number)
{
    return QStringLiteral(".%1.tmp-%2-%3").arg(file).arg(pid).arg(number);
}

// The file's own status (a link's, not its target's); all zero when there is no such file.
inline struct stat statusOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        info = {};
    return info;
}

inline int permissionsOf(const QString& path)
{
    return int(statusOf(path).st_mode & 07777);
}

} // namespace savetest

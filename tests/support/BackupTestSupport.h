#pragma once

// Helpers for the tests of the backups: the name a version's backup gets, and faults at the
// store's file system calls (store/FileCalls.h): a call that fails, a process killed at a call.
// Qt Core and the store only.

#include <QDateTime>
#include <QString>

#include "store/FileCalls.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace backuptest {

// "tblClass-000042-20260614T173005+0800.xml": the `number`th backup of `table`, of the version
// saved at `savedAt`, named with the local time of that moment and its offset from UTC.
inline QString numberedName(const QString& table, int number, qint64 savedAt)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(savedAt);
    const int offset = time.offsetFromUtc() / 60;
    return QStringLiteral("%1-%2-%3%4%5%6.xml")
        .arg(table)
        .arg(number, 6, 10, QLatin1Char('0'))
        .arg(time.toString(QStringLiteral("yyyyMMdd'T'HHmmss")))
        .arg(QLatin1Char(offset < 0 ? '-' : '+'))
        .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
        .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}

// While it lives, the `failAt`th file system call of the store (counted from 1) fails with
// `error`, untried; 0 fails none and only counts.
class FailingCall {
public:
    explicit FailingCall(int failAt, int error = EIO)
    {
        store::sys::setCallHookForTesting([this, failAt, error](store::sys::Call call, const std::string&) {
            if (++m_calls != failAt)
                return 0;
            m_failed = call;
            return error;
        });
    }
    ~FailingCall() { store::sys::setCallHookForTesting({}); }
    FailingCall(const FailingCall&) = delete;
    FailingCall& operator=(const FailingCall&) = delete;

    int calls() const { return m_calls; }
    // The kind of call that was failed, once one was.
    std::optional<store::sys::Call> failed() const { return m_failed; }

private:
    int m_calls = 0;
    std::optional<store::sys::Call> m_failed;
};

// Every call of the store on `path` fails with `error` while it lives, as on a disk that
// cannot answer for that file.
class FailingPath {
public:
    FailingPath(const std::string& path, store::sys::Call call, int error)
    {
        store::sys::setCallHookForTesting([path, call, error](store::sys::Call made, const std::string& on) {
            return made == call && on == path ? error : 0;
        });
    }
    ~FailingPath() { store::sys::setCallHookForTesting({}); }
    FailingPath(const FailingPath&) = delete;
    FailingPath& operator=(const FailingPath&) = delete;
};

// How a run of an action in a child process ended.
enum class ChildEnd { Killed, Finished, Threw, Other };

// Runs `action` in a child process that is killed (SIGKILL) just before the store's `killAt`th
// file system call, as a power cut or a kill -9 would stop it there.
inline ChildEnd runKilledAtCall(int killAt, const std::function<void()>& action)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int calls = 0;
        store::sys::setCallHookForTesting([&calls, killAt](store::sys::Call, const std::string&) {
            if (++calls == killAt)
                ::kill(::getpid(), SIGKILL);
            return 0;
        });
        try {
            action();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return ChildEnd::Other;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return ChildEnd::Killed;
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? ChildEnd::Finished : ChildEnd::Threw;
    return ChildEnd::Other;
}

} // namespace backuptest

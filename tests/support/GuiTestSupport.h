#pragma once

// Helpers for tests that drive the real windows: a scratch program folder, a recorder for
// the process seam, and the reset of the login state between tests.

#include "app/ChildWindowRegistry.h"
#include "app/ProcessService.h"
#include "store/Value.h"
#include "windows/ChildWindows.h"
#include "windows/mdiFrm.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace testsupport {

// A fresh temporary folder that AppPath points at while the object lives.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    QString path() const;                      // with a trailing "/"
    QString file(const QString& name) const;   // path() + name
    // Copies a shipped table (data/<table>.xml) into the folder.
    void copyShippedTable(const QString& table) const;
    // Copies every shipped table.
    void copyShippedTables() const;

private:
    QTemporaryDir m_dir;
};

struct Account {
    QString name;
    QString storedPassword; // exactly as stored: a hash or a clear password
    store::Value level;     // usually Value::integer(1..3); null for an account without a level
};

// Writes tblUser.xml into the folder with the shipped declarations and these rows.
void writeUserTable(const ProgramFolder& folder, const std::vector<Account>& accounts);

// Records what the program asks of the process service instead of ending or starting a run.
class ProcessRecorder {
public:
    explicit ProcessRecorder(bool newRunStarts = true);
    ~ProcessRecorder();
    ProcessRecorder(const ProcessRecorder&) = delete;
    ProcessRecorder& operator=(const ProcessRecorder&) = delete;

    int exitCalls() const { return m_exitCalls; }
    int lastExitStatus() const { return m_lastExitStatus; } // -1 before any exit
    int newRunsStarted() const { return m_newRuns; }

private:
    app::ProcessService m_previous;
    bool m_newRunStarts;
    int m_exitCalls = 0;
    int m_lastExitStatus = -1;
    int m_newRuns = 0;
};

// The real main window with these child windows (the program's own unless given), shown and
// asked to become the active window; wait for that (QTest::qWaitForWindowActive) before input.
std::unique_ptr<app::mdiFrm> showMainWindow(app::ChildWindowRegistry windows = app::childWindows());

// Back to the state before any login: LoginOk false, no level, no user name.
void resetLoginState();

} // namespace testsupport

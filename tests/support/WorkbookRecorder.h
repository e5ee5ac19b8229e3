#pragma once

// Stands in for the desktop while it lives: workbooks are written to a fresh temporary
// folder, and opening one records its path instead of starting a program.

#include "export/ExportToExcel.h"
#include "support/XlsxReader.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class WorkbookRecorder {
public:
    // `opens` false: the desktop has no program for workbooks (the opener returns false).
    explicit WorkbookRecorder(bool opens = true);
    ~WorkbookRecorder();
    WorkbookRecorder(const WorkbookRecorder&) = delete;
    WorkbookRecorder& operator=(const WorkbookRecorder&) = delete;

    QString folder() const { return m_dir.path(); }
    // The workbooks the program asked to open, in order.
    const QStringList& opened() const { return m_opened; }
    // The last workbook opened, read back (empty when none was opened).
    Sheet lastSheet(QString* error = nullptr) const;
    // Every entry of the folder, hidden ones included (a left-over temporary file shows here).
    QStringList files() const;

private:
    QTemporaryDir m_dir;
    QStringList m_opened;
    app::WorkbookOpener m_previousOpener;
    QString m_previousFolder;
};

} // namespace testsupport

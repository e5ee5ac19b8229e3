/*
 * Swaps the program's export folder and workbook opener for recording ones on construction and
 * puts the previous pair back on destruction; reading a sheet back works from the last path
 * recorded.
 */
#include "support/WorkbookRecorder.h"

#include <QDir>

namespace testsupport {

WorkbookRecorder::WorkbookRecorder(bool opens)
{
    m_previousFolder = app::setExportFolder(m_dir.path());
    // The lambda captures this, so the destructor must take it out before m_opened goes.
    m_previousOpener = app::setWorkbookOpener([this, opens](const QString& path) {
        m_opened.append(path);
        return opens;
    });
}

WorkbookRecorder::~WorkbookRecorder()
{
    app::setWorkbookOpener(m_previousOpener);
    app::setExportFolder(m_previousFolder);
}

Sheet WorkbookRecorder::lastSheet(QString* error) const
{
    if (m_opened.isEmpty()) {
        if (error)
            *error = QStringLiteral("no workbook was opened");
        return {};
    }
    return readSheet(m_opened.last(), error);
}

QStringList WorkbookRecorder::files() const
{
    return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace testsupport

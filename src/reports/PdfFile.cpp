/*
 * Writes a report to a temporary file beside its target and renames it into place once the pages
 * are synced to disk. writeReportPdf() makes a PdfFile, lets renderReport() draw into its device,
 * then calls commit(); leaving early lets the destructor remove the temporary. Failures leave as
 * PdfWriteError through refuse(), carrying an errno, or 0 where there is none. m_committed is the
 * shared state: once it is set, the destructor leaves the disk alone.
 */
#include "reports/PdfFile.h"

#include "store/AtomicFile.h"

#include <QFileInfo>
#include <QPdfWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace reports {

namespace {

// Fine enough that text placed by glyph advances lands where the font's own layout puts it.
constexpr int PdfResolution = 600;

std::string encodedPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString withReason(const QString& what, int error)
{
    // An error of 0 means the system gave no reason, so the text stays as it is instead of ending
    // in a meaningless strerror(0).
    return error == 0 ? what : what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void refuse(const QString& path, const QString& what, int error)
{
    throw PdfWriteError(path, withReason(what, error), error);
}

} // namespace

PdfWriteError::PdfWriteError(const QString& path, const QString& problem, int systemError)
    : std::runtime_error((path + QStringLiteral(": ") + problem).toStdString()), m_path(path),
      m_problem(problem), m_systemError(systemError)
{
}

PdfFile::PdfFile(const QString& target, ExistingFile existing) : m_target(target), m_existing(existing)
{
    if (target.isEmpty())
        refuse(target, QStringLiteral("no file name given"), ENOENT);
    // Checked before anything is written, so a refusal costs no rendering. The name can still be
    // taken later, which commit() catches when it renames.
    if (existing == ExistingFile::Refuse && QFileInfo::exists(target))
        refuse(target, QStringLiteral("a file of that name already exists"), EEXIST);
    std::string temporary;
    const int fd = store::createTemporaryBeside(encodedPath(target), 0666, temporary);
    if (fd < 0)
        refuse(target, QStringLiteral("cannot create a file in its folder"), errno);
    m_temporary = QFile::decodeName(temporary.c_str());
    // The destructor does not run when a constructor throws, so a failed open() has to close the
    // descriptor and unlink the temporary here.
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        refuse(target, QStringLiteral("cannot open the file it is written to"), 0);
    }
}

PdfFile::~PdfFile()
{
    if (m_committed)
        return;
    m_file.close();
    ::unlink(encodedPath(m_temporary).c_str());
}

QString PdfFile::temporaryPath()
{
    // Closing writes out what QFile has buffered, and it makes commit() skip its flush step, since
    // another writer may have filled the file by name.
    m_file.close();
    return m_temporary;
}

void PdfFile::commit()
{
    const std::string temporary = encodedPath(m_temporary);
    const std::string target = encodedPath(m_target);
    // Every failure in commit() goes through here. The arguments are evaluated before the call, so
    // errno and m_file's error are read before close() can change them.
    auto abandon = [&](const QString& what, int error) {
        m_file.close();
        ::unlink(temporary.c_str());
        m_committed = true; // nothing is left to remove
        refuse(m_target, what, error);
    };
    if (m_file.isOpen()) {
        if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
            abandon(QStringLiteral("cannot write the file (%1)").arg(m_file.errorString()),
                    m_file.error() == QFileDevice::ResourceError ? ENOSPC : EIO);
        m_file.close();
    }
    // The pages reach the disk before the name does, so a crash leaves the old file or the new one.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        abandon(QStringLiteral("the written file went away"), errno);
    // fsync() acts on the file and not on the descriptor, so this also covers data written through
    // m_file or by name. errno is kept because close() may overwrite it.
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    if (!synced)
        abandon(QStringLiteral("cannot write the file to disk"), syncError);
    if (m_existing == ExistingFile::Replace) {
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            abandon(QStringLiteral("cannot put the file in place"), errno);
    } else if (!QFile::rename(m_temporary, m_target)) {
        // QFile::rename never writes over a file: a name taken meanwhile is still refused.
        abandon(QFileInfo::exists(m_target) ? QStringLiteral("a file of that name already exists")
                                            : QStringLiteral("cannot put the file in place"),
                QFileInfo::exists(m_target) ? EEXIST : 0);
    }
    m_committed = true;
    // The new name is an entry in the folder, which the fsync() of the file itself does not cover.
    store::syncFolderOf(target);
}

PdfResult writeReportPdf(const Report& report, const PageHeading& heading, const QString& path,
                         ExistingFile existing, const PageProgress& progress)
{
    PdfFile file(path, existing);
    RenderResult result;
    {
        // Resolution and layout are set before renderReport(), which measures the device to
        // paginate. The block ends the writer's life before commit() closes the file it writes to.
        QPdfWriter writer(&file.device());
        writer.setResolution(PdfResolution);
        writer.setPageLayout(defaultPageLayout(report.spec()));
        writer.setTitle(report.spec().title);
        writer.setCreator(QStringLiteral("Quillon"));
        result = renderReport(report, heading, writer, progress);
    }
    if (result == RenderResult::Cancelled)
        return PdfResult::Cancelled;
    if (result == RenderResult::Failed)
        refuse(path, QStringLiteral("cannot draw the pages"), 0);
    file.commit();
    return PdfResult::Written;
}

} // namespace reports

#pragma once

// A report written as a PDF file: under a temporary name beside the target, named as the
// target only once every page is written and on disk. A run that is cancelled or fails
// removes its temporary, so it leaves no file behind, and an existing file is either refused
// (the table tool never writes over one) or replaced whole (the user chose to).

#include "reports/ReportPainter.h"

#include <QFile>
#include <QString>

#include <stdexcept>

namespace reports {

enum class ExistingFile {
    Refuse,  // a file at the target is an error, before and after writing
    Replace, // the new file takes its place atomically
};

// What went wrong, with the file and the step, in English for the table tool; systemError is
// the errno where the system gave one (EEXIST for a refused existing file).
class PdfWriteError : public std::runtime_error {
public:
    PdfWriteError(const QString& path, const QString& problem, int systemError);
    const QString& path() const { return m_path; }
    const QString& problem() const { return m_problem; }
    int systemError() const { return m_systemError; }

private:
    QString m_path;
    QString m_problem;
    int m_systemError;
};

class PdfFile {
public:
    // Makes the temporary beside `target`. Throws PdfWriteError when it cannot be made, or
    // when the target exists already and `existing` refuses it.
    PdfFile(const QString& target, ExistingFile existing);
    // Removes the temporary unless commit() put it in place.
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // The open temporary, for a writer that takes a device.
    QIODevice& device() { return m_file; }
    // Its name, for a writer that opens a file by name (a printer); the device is closed then.
    QString temporaryPath();
    // Flushes the temporary to disk and gives it the target's name. Throws PdfWriteError (the
    // temporary gone) when a write failed meanwhile or the name cannot be given.
    void commit();

private:
    QString m_target;
    ExistingFile m_existing;
    QString m_temporary;
    QFile m_file;
    bool m_committed = false;
};

enum class PdfResult { Written, Cancelled };

// Writes the report to `path` at its default page setup (A4, its orientation, 15 mm margins),
// every text in an embedded font. Cancelled (by `progress`) leaves no file; a failure throws
// PdfWriteError and leaves none either.
PdfResult writeReportPdf(const Report& report, const PageHeading& heading, const QString& path,
                         ExistingFile existing, const PageProgress& progress = {});

} // namespace reports

/*
 * Shows a report in Qt's print preview and sends the same pages to a printer or a PDF file. The
 * preview dialog asks for its pages through a signal that ends in printReport, so one function
 * draws both the screen pages and the real print and tells them apart by the paint engine. The
 * added toolbar button asks the path chooser for a name and hands it to saveReportPdf, which does
 * not use the preview's printer. Drawing reports its pages to a ReportProgress, whose answer
 * carries the user's cancel back. The page heading is read once per preview, so screen, paper and
 * PDF agree.
 */
#include "windows/ReportPreview.h"

#include "app/FormServices.h"
#include "app/WriteFailureText.h"
#include "export/ExportToExcel.h"
#include "reports/PdfFile.h"
#include "reports/ReportPainter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <QToolBar>

#include <memory>
#include <utility>

namespace app {

namespace {

// The static starts empty, which advance() takes as no hook. It is handed out by reference so that
// the setter replaces the very object advance() reads.
ReportProgressHook& progressHookSlot()
{
    static ReportProgressHook hook;
    return hook;
}

QString chooseWithFileDialog(QWidget* parent, const QString& suggested)
{
    QFileDialog dialog(parent, QStringLiteral("另存为PDF"), suggested, QStringLiteral("PDF 文件 (*.pdf)"));
    dialog.setObjectName(QStringLiteral("SavePdfDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this one: "marks" becomes "marks.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

// Never holds an empty function, since setPdfPathChooser puts the file dialog back in that case;
// previewReport can therefore call it unchecked.
PdfPathChooser& chooserSlot()
{
    static PdfPathChooser chooser = chooseWithFileDialog;
    return chooser;
}

// The progress of a long report, shown from its first page on; the hook lets tests act on it
// as a user would.
class ReportProgress {
public:
    explicit ReportProgress(QWidget* parent) : m_parent(parent) {}

    // For the renderer: false once the user cancelled.
    bool advance(int drawn, int pages)
    {
        // With the limit at 20, a report of 20 pages is drawn without a dialog, and one of 21 gets
        // it at the first call.
        if (pages <= ReportProgressPages)
            return true;
        if (!m_dialog) {
            m_dialog =
                std::make_unique<QProgressDialog>(QString(), QStringLiteral("取消"), 0, pages, m_parent);
            m_dialog->setObjectName(QStringLiteral("ReportProgress"));
            m_dialog->setWindowTitle(CreditText());
            m_dialog->setAccessibleName(QStringLiteral("生成进度"));
            // Blocks the parent window, so that handling events between pages cannot start a
            // second print or save there.
            m_dialog->setWindowModality(Qt::WindowModal);
            // Without this Qt holds the dialog back until it expects the work to take a while.
            m_dialog->setMinimumDuration(0);
            // By default the dialog resets and hides itself on reaching its maximum; with both off
            // it stays until this object is destroyed.
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
        }
        m_dialog->setLabelText(QStringLiteral("正在生成第 %1 页,共 %2 页...").arg(drawn).arg(pages));
        m_dialog->setValue(drawn);
        // Runs before the cancelled state is read below, so a cancel made by the hook already
        // counts for this page.
        if (const auto& hook = progressHookSlot())
            hook(*m_dialog, drawn);
        // Drawing keeps the event loop from running, so clicks on 取消 are delivered here.
        QCoreApplication::processEvents();
        return !m_dialog->wasCanceled();
    }

private:
    QWidget* m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
};

QString reasonText(const reports::PdfWriteError& error)
{
    return writeFailureReason(error.systemError(), error.problem());
}

void tellNotSaved(const QString& path, const reports::PdfWriteError& error)
{
    ShowMsg(QStringLiteral("无法保存PDF文件:\n%1\n%2").arg(QDir::toNativeSeparators(path), reasonText(error)),
            MsgInformation);
}

// "<title>-yyyyMMdd.pdf" in the folder workbooks go to; what a file name cannot hold becomes "_".
QString suggestedPath(const reports::Report& report)
{
    QString name =
        report.spec().title + QLatin1Char('-') + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Spaces are dropped only after this replacement: the title "Class 1: Maths" gives
    // "Class1_Maths-", followed by the date and ".pdf".
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    name.replace(QStringLiteral(" "), QString());
    return QDir(exportFolder()).filePath(name + QStringLiteral(".pdf"));
}

bool isPreviewPass(QPrinter& printer)
{
    // The preview records its pages as pictures; printing and saving paint a real document.
    return printer.paintEngine() && printer.paintEngine()->type() == QPaintEngine::Picture;
}

} // namespace

ReportProgressHook setReportProgressHook(ReportProgressHook hook)
{
    return std::exchange(progressHookSlot(), std::move(hook));
}

PdfPathChooser setPdfPathChooser(PdfPathChooser chooser)
{
    return std::exchange(chooserSlot(), chooser ? std::move(chooser) : PdfPathChooser(chooseWithFileDialog));
}

// A preview or a paper printer is painted directly. A printer set to write a PDF file is pointed
// at a temporary file while the pages are drawn, and commit() comes only after a complete drawing.
bool printReport(const reports::Report& report, const reports::PageHeading& heading, QPrinter& printer,
                 QWidget* parent)
{
    ReportProgress progress(parent);
    const auto advance = [&progress](int drawn, int pages) { return progress.advance(drawn, pages); };
    // The preview test is needed because a printer set to PDF output also serves preview passes,
    // which must not write a file.
    const bool toPdfFile = !isPreviewPass(printer) && printer.outputFormat() == QPrinter::PdfFormat &&
                           !printer.outputFileName().isEmpty();
    if (!toPdfFile) {
        const reports::RenderResult result = reports::renderReport(report, heading, printer, advance);
        // A cancel is the user's own doing and gets no message; it only makes the result false.
        if (result == reports::RenderResult::Failed)
            ShowMsg(QStringLiteral("无法打印:打印机没有开始打印。"), MsgInformation);
        return result == reports::RenderResult::Done;
    }
    const QString target = printer.outputFileName();
    try {
        reports::PdfFile file(target, reports::ExistingFile::Replace);
        printer.setOutputFileName(file.temporaryPath());
        const reports::RenderResult result = reports::renderReport(report, heading, printer, advance);
        // Put back before the result is looked at, so the printer keeps the user's file name
        // however the drawing ended; the catch block does the same after an exception.
        printer.setOutputFileName(target);
        // Thrown so that a failed drawing is told in the same place as a failed file operation.
        if (result == reports::RenderResult::Failed)
            throw reports::PdfWriteError(target, QStringLiteral("cannot draw the pages"), 0);
        if (result == reports::RenderResult::Cancelled)
            return false;
        // Inside the try block, so that an error while the file takes its final name is told too.
        file.commit();
        return true;
    } catch (const reports::PdfWriteError& error) {
        printer.setOutputFileName(target);
        tellNotSaved(target, error);
        return false;
    }
}

// Shares the progress and the failure message with printReport, but also confirms success, as
// nothing else on screen shows that a file was written.
bool saveReportPdf(const reports::Report& report, const reports::PageHeading& heading, const QString& path,
                   QWidget* parent)
{
    ReportProgress progress(parent);
    try {
        const reports::PdfResult result = reports::writeReportPdf(
            report, heading, path, reports::ExistingFile::Replace,
            [&progress](int drawn, int pages) { return progress.advance(drawn, pages); });
        if (result == reports::PdfResult::Cancelled)
            return false;
    } catch (const reports::PdfWriteError& error) {
        tellNotSaved(path, error);
        return false;
    }
    ShowMsg(QStringLiteral("PDF文件已保存:\n%1").arg(QDir::toNativeSeparators(path)), MsgInformation);
    return true;
}

void previewReport(const reports::Report& report, QWidget* parent)
{
    const reports::PageHeading heading = reports::currentPageHeading();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(reports::defaultPageLayout(report.spec()));
    printer.setDocName(report.spec().title);
    printer.setCreator(QStringLiteral("Quillon"));

    // Keeps a pointer to the printer, so it is declared after it and destroyed first.
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("ReportPreview"));
    dialog.setWindowTitle(QStringLiteral("打印预览 - ") + report.spec().title + QLatin1Char('-') +
                          CreditText());
    dialog.setAccessibleName(QStringLiteral("打印预览"));
    // Emitted for each redraw of the preview and again for printing, so the report is drawn anew
    // each time. The captured references stay valid because exec() below returns before the locals
    // go.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        // A cancelled or failed print leaves the preview open; only a failed preview pass closes
        // it, through the event loop, since the dialog is still in the middle of its own drawing
        // here.
        const bool preview = isPreviewPass(*target);
        // A preview given up while it was drawn has nothing to show.
        if (!printReport(report, heading, *target, &dialog) && preview)
            QTimer::singleShot(0, &dialog, &QDialog::reject);
    });

    // The dialog offers no access to its toolbar, so it is looked up among the children; without
    // one the preview works but lacks the save button.
    if (auto* toolBar = dialog.findChild<QToolBar*>()) {
        auto* save = new QAction(QStringLiteral("另存为PDF..."), &dialog);
        save->setObjectName(QStringLiteral("actSavePdf"));
        save->setToolTip(QStringLiteral("把报表另存为PDF文件"));
        toolBar->addSeparator();
        toolBar->addAction(save);
        if (QWidget* button = toolBar->widgetForAction(save))
            button->setAccessibleName(QStringLiteral("另存为PDF"));
        QObject::connect(save, &QAction::triggered, &dialog, [&] {
            const QString path = chooserSlot()(&dialog, suggestedPath(report));
            if (!path.isEmpty())
                saveReportPdf(report, heading, path, &dialog);
        });
    }
    dialog.exec();
}

} // namespace app

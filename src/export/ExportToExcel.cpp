/*
 * Exports a recordset to a new .xlsx file and hands that file to a program that opens it. The
 * export checks the view against a sheet's limits, picks an unused path, feeds the rows in order
 * to a WorkbookWriter, and opens the result only after the writer has finished. A long view runs
 * under a progress dialog that can stop the loop. The folder, row limit, progress hook and opener
 * are process-wide settings, each kept in a function-local static; their setters return the old
 * value so that a caller can put it back. A write failure ends in a message and an empty path.
 */
#include "export/ExportToExcel.h"

#include "app/FormServices.h"
#include "app/WriteFailureText.h"
#include "export/DesktopOpener.h"
#include "export/WorkbookWriter.h"
#include "store/Recordset.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QStatusBar>

#include <cstring>
#include <optional>

namespace app {

namespace {

constexpr int ProgressStep = 1000; // rows between two updates of the progress dialog

const QString DefaultBaseName = QStringLiteral("打印明细");

WorkbookOpener& openerSlot()
{
    static WorkbookOpener opener;
    return opener;
}

QString& folderSlot()
{
    static QString folder;
    return folder;
}

int& rowLimitSlot()
{
    static int limit = 0;
    return limit;
}

ExportProgressHook& progressHookSlot()
{
    static ExportProgressHook hook;
    return hook;
}

// Zero or a negative setting selects the writer's own limit.
int sheetRowLimit()
{
    const int limit = rowLimitSlot();
    return limit > 0 ? limit : int(workbook::MaxDataRows);
}

// The table name goes into a file name: anything a file name cannot hold becomes "_", so a
// name never reaches another folder.
QString fileNameSafe(const QString& name)
{
    // "a/b:c" becomes "a_b_c". A name made only of dots ends up empty and falls back to the
    // default, so ".." cannot name the parent folder.
    QString safe;
    for (const QChar c : name) {
        const bool refused =
            c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c);
        safe += refused ? QLatin1Char('_') : c;
    }
    // A leading dot would make the workbook a hidden file on Linux.
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    return safe.trimmed().isEmpty() ? DefaultBaseName : safe.trimmed();
}

// Two exports within the same second share a stem; the second one gets "-2". This only looks for a
// free name and reserves nothing: a file that appears later is caught by finish() with
// Existing::Keep.
QString freeWorkbookPath(const QString& folder, const QString& baseName)
{
    const QString stem =
        QDir(folder).filePath(fileNameSafe(baseName) + QLatin1Char('-') +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString path = stem + QStringLiteral(".xlsx");
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = stem + QLatin1Char('-') + QString::number(number) + QStringLiteral(".xlsx");
    return path;
}

QString reasonText(const workbook::WriteError& error)
{
    return writeFailureReason(error.systemError(), QString::fromStdString(error.problem()));
}

// Shown while a long view is written; the hook lets tests act on it as a user would.
class ExportProgress {
public:
    ExportProgress(int rows, QWidget* parent)
        : m_dialog(QStringLiteral("正在导出 %1 行数据到工作簿...").arg(rows), QStringLiteral("取消"), 0, rows,
                   parent)
    {
        m_dialog.setObjectName(QStringLiteral("ExportProgress"));
        m_dialog.setWindowTitle(CreditText());
        m_dialog.setAccessibleName(QStringLiteral("导出进度"));
        m_dialog.setWindowModality(Qt::WindowModal);
        // Shows the dialog at once instead of after QProgressDialog's usual delay.
        m_dialog.setMinimumDuration(0);
        // Reaching the maximum would otherwise reset and hide the dialog, yet it has to stay up
        // with the saving text while the workbook is completed.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
    }

    // False when the user cancelled.
    bool advance(int rowsWritten)
    {
        // The hook runs before the cancel state is read, so a cancel made by the hook takes effect
        // in this same call.
        m_dialog.setValue(rowsWritten);
        if (const auto& hook = progressHookSlot())
            hook(m_dialog, rowsWritten);
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

    void saving() { m_dialog.setLabelText(QStringLiteral("正在保存工作簿...")); }

private:
    QProgressDialog m_dialog;
};

// Where the workbook went, once the opener has said whether a program took it: in the status
// bar of the main window that the exporting window belongs to when a program has it, else in
// a message, so that the user can find the file.
void tellWhereTheWorkbookIs(const QString& path, bool opened, const QPointer<QWidget>& parent)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!opened) {
        ShowMsg(QStringLiteral("没有能打开工作簿的程序。工作簿已保存在:\n%1").arg(shown), MsgInformation);
        return;
    }
    // With no parent, a parent destroyed meanwhile, or a window that is not a QMainWindow, a
    // successful opening is not announced.
    if (auto* main = parent ? qobject_cast<QMainWindow*>(parent->window()) : nullptr)
        main->statusBar()->showMessage(QStringLiteral("已导出到 %1").arg(shown));
}

void openWorkbook(const QString& path, QWidget* parent)
{
    // The callback may run after this function has returned, so it holds its own copy of the path
    // and a QPointer, which turns null if the widget is destroyed first.
    auto report = [path, parent = QPointer<QWidget>(parent)](bool opened) {
        tellWhereTheWorkbookIs(path, opened, parent);
    };
    // An installed opener answers synchronously through its return value; the desktop route gets
    // the callback instead.
    if (const WorkbookOpener& opener = openerSlot())
        report(opener(path));
    else
        openWithDesktopProgram(path, report);
}

} // namespace

QString exportFolder()
{
    // A folder that was set is returned as it is, without being created; if it cannot be written
    // to, the WorkbookWriter constructor throws.
    if (!folderSlot().isEmpty())
        return folderSlot();
    // Made when missing: the temporary folder, which a restart may empty, only when the
    // documents folder cannot be made.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir().mkpath(documents))
        return documents;
    return QDir::tempPath();
}

QString setExportFolder(const QString& folder)
{
    return std::exchange(folderSlot(), folder);
}

int setSheetRowLimit(int rows)
{
    return std::exchange(rowLimitSlot(), rows);
}

ExportProgressHook setExportProgressHook(ExportProgressHook hook)
{
    return std::exchange(progressHookSlot(), std::move(hook));
}

WorkbookOpener setWorkbookOpener(WorkbookOpener opener)
{
    return std::exchange(openerSlot(), std::move(opener));
}

QString ExportToExcel(store::Recordset* view, QWidget* parent)
{
    return ExportToExcel(view, DefaultBaseName, parent);
}

QString ExportToExcel(store::Recordset* view, const QString& baseName, QWidget* parent)
{
    if (!view || !view->isOpen() || view->recordCount() == 0)
        return {};
    // The guard below is set up only after the view is known to be open and to have rows, so the
    // early return above leaves the view's position alone.
    const int rows = view->recordCount();
    // Whatever happens from here on, the view ends after its last row, as after a walk.
    struct LeaveAtEnd {
        store::Recordset* view;
        ~LeaveAtEnd() { view->moveTo(view->recordCount()); }
    } leaveAtEnd{view};

    // Both size checks come before a path is chosen or a temporary file created, so a refusal has
    // nothing to clean up.
    if (rows > sheetRowLimit()) {
        ShowMsg(QStringLiteral("要导出的数据有 %1 行,超过了一张工作表能容纳的 %2 行,没有导出。")
                    .arg(rows)
                    .arg(sheetRowLimit()),
                MsgInformation);
        return {};
    }
    if (view->fieldCount() > workbook::MaxColumns) {
        ShowMsg(QStringLiteral("要导出的数据有 %1 列,超过了一张工作表能容纳的 %2 列,没有导出。")
                    .arg(view->fieldCount())
                    .arg(workbook::MaxColumns),
                MsgInformation);
        return {};
    }

    const QString path = freeWorkbookPath(exportFolder(), baseName);
    // Declared outside the try block because the writer is gone by the time the message about cut
    // texts is shown.
    std::size_t cutTexts = 0;
    try {
        // The constructor already creates the temporary file and writes the headings, so an
        // unwritable folder fails here, before the dialog appears.
        workbook::WorkbookWriter writer(QFile::encodeName(path).toStdString(), view->columns());
        std::optional<ExportProgress> progress;
        // Declared after the writer, the dialog is destroyed first, and on a WriteError it is gone
        // before the catch block shows its message.
        if (rows > ExportProgressRows)
            progress.emplace(rows, parent);
        for (int r = 0; r < rows; ++r) {
            writer.writeRow([&](int k) { return view->valueAt(r, k); });
            // 5,001 rows update the dialog at 1000, 2000 and so on to 5000; the call after the
            // loop reports 5001.
            if (progress && (r + 1) % ProgressStep == 0 && !progress->advance(r + 1)) {
                writer.discard();
                return {};
            }
        }
        // The last chance to cancel: finish() does not process events, so a later click would not
        // stop it.
        if (progress) {
            progress->saving();
            if (!progress->advance(rows)) {
                writer.discard();
                return {};
            }
        }
        writer.finish(workbook::Existing::Keep);
        cutTexts = writer.cutTexts();
    } catch (const workbook::WriteError& error) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
        // taken for a placeholder.
        ShowMsg(
            QStringLiteral("无法写入工作簿 %1:\n%2").arg(QDir::toNativeSeparators(path), reasonText(error)),
            MsgInformation);
        return {};
    }

    if (cutTexts > 0) {
        ShowMsg(QStringLiteral("有 %1 处文本超过了一个单元格能容纳的 %2 个字符,已在第 %2 个字符处截断。")
                    .arg(cutTexts)
                    .arg(workbook::MaxCellCharacters),
                MsgInformation);
    }
    openWorkbook(path, parent);
    return path;
}

} // namespace app

#pragma once

// 数据导入: reads a spreadsheet file (.xlsx, .xls, .csv, .txt) into the students, the class
// list, the subject list or the scores. The clerk chooses the file, its sheet and what it
// holds, and sees every row as it would be stored, with its status and the reason, before
// anything is written (app/ImportPlan.h); 导入 writes it, 下载模板 writes an empty workbook with
// the header row into the documents folder.
//
// Levels 1 and 2 import everything; every other level only scores, as score entry is open to
// every level ("权限不足,无法完成此动作!" for the rest).

#include "app/ChildForm.h"
#include "app/ImportKind.h"
#include "app/ImportPlan.h"

#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace app {

class ImportPreviewModel;

// Asks which file to import, starting in `folder`; "" when the user chose none. Tests answer
// it in place of the file dialog; an empty function restores the dialog. Returns the previous one.
using ImportFileChooser = std::function<QString(QWidget* parent, const QString& folder)>;
ImportFileChooser setImportFileChooser(ImportFileChooser chooser);

class frmImport : public ChildForm {
    Q_OBJECT

public:
    explicit frmImport(QWidget* parent = nullptr);
    ~frmImport() override;

    bool loadForm() override;

    // The plan the preview shows; nullptr before a file is read.
    const ImportPlan* plan() const { return m_plan.get(); }

private:
    void buildLayout();
    void chooseFile();
    void kindChosen();
    void preview();
    void importRows();
    void writeTemplate();
    void closeWindow();

    ImportKind kind() const;
    ImportOptions options() const;
    bool mayImport(ImportKind kind) const;
    // The file read afresh and planned; nullptr after telling the user it cannot be read.
    std::unique_ptr<ImportPlan> planFromFile() const;
    void showPlan(std::unique_ptr<ImportPlan> plan);
    void updateButtons();

    QLineEdit* m_file = nullptr;
    QPushButton* m_choose = nullptr;
    QComboBox* m_sheet = nullptr;
    QComboBox* m_kind = nullptr;
    QCheckBox* m_update = nullptr;
    QCheckBox* m_createMissing = nullptr;
    QCheckBox* m_skipErrors = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_template = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_counts = nullptr;
    QTableView* m_grid = nullptr;
    ImportPreviewModel* m_model = nullptr;

    QString m_path;
    std::unique_ptr<ImportPlan> m_plan;
    ImportKind m_lastKind = ImportKind::Students;
    bool m_imported = false; // the plan shown has been written
};

} // namespace app

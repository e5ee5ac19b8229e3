#pragma once

// The student search window: the students whose student number, name or age equals what the
// user typed. Every search and "全部" read tblStudent afresh from its file, so the window sees
// what student entry has saved; it never writes.

#include "app/ChildForm.h"

#include <memory>

class QPushButton;
class QRadioButton;

namespace store {
class Recordset;
}

namespace app {

class DataGrid;
class UsrText;

class frmFind : public ChildForm {
    Q_OBJECT

public:
    explicit frmFind(QWidget* parent = nullptr);
    ~frmFind() override;

    // Fits itself in and shows every student.
    bool loadForm() override;

    store::Recordset* recordset() const { return m_students.get(); }

private:
    void buildLayout();
    void showAll();
    void search();
    // The table read afresh; none (and an empty grid) after telling the user it cannot be.
    std::unique_ptr<store::Recordset> openStudents();
    void showStudents(std::unique_ptr<store::Recordset> students);

    UsrText* m_text = nullptr;       // UsrText1
    QRadioButton* m_options[3] = {}; // OptOp 0 学号, 1 名字, 2 年龄
    QPushButton* m_find = nullptr;   // cmdFind
    QPushButton* m_all = nullptr;    // cmdAll
    DataGrid* m_grid = nullptr;      // dg
    std::unique_ptr<store::Recordset> m_students;
};

} // namespace app

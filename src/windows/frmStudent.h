#pragma once

// The student entry window: every row of tblStudent in a grid, one student's details in the
// fields above it, and the record edit bar driving add, edit, save, cancel and delete. Every
// saved change rewrites the table file at once; closing writes nothing.
//
// Modes: idle, adding (the window's own adding flag) and editing (the bar's edit state 2).
// A refused save keeps the mode, the typed input and the file as they were.

#include "app/ChildForm.h"

#include <QString>

#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QMdiSubWindow;
class QPushButton;

namespace store {
class Recordset;
struct Table;
} // namespace store

namespace app {

class DataGrid;
class DatePicker;
class UsrText;
class usrBar;

class frmStudent : public ChildForm {
    Q_OBJECT

public:
    explicit frmStudent(QWidget* parent = nullptr);
    ~frmStudent() override;

    // The level gate, the fitting, and the table opened and bound.
    bool loadForm() override;

    // Shows the recordset's current row in the fields; nothing without a current row.
    void LoadData();
    // Empties the fields for a new student; the date of birth becomes now.
    void ClearData();
    // Writes the entered student (adding or updating); false when the record was not written.
    bool SaveData(bool adding);

    bool isAdding() const { return m_adding; }
    store::Recordset* recordset() const { return m_students.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TypedRow;

    void buildLayout();
    void setTabOrderByLayout();
    void applyResizeRule();
    void watchActivation();
    void activated();
    void fillClassList();

    void addNewStarted();
    void editStarted();
    void cancelled();
    void saveRequested();
    void deleteRequested();
    void gridClicked();
    void openClassList();
    void printList();

    bool isPending() const;
    std::optional<TypedRow> typedRow();
    bool addStudent(const TypedRow& row);
    bool updateStudent(const TypedRow& row);
    void restore(std::unique_ptr<store::Recordset> before, int currentRow);
    void showStudents(std::unique_ptr<store::Recordset> students); // the grid shows them
    void refuseNumber(const QString& message);

    UsrText* m_number = nullptr;       // UsrText1, 学号
    UsrText* m_name = nullptr;         // UsrText5, 名字
    UsrText* m_age = nullptr;          // UsrText2, 年龄
    UsrText* m_phone = nullptr;        // UsrText3, 联系电话
    UsrText* m_nation = nullptr;       // UsrText7, 民族
    UsrText* m_address = nullptr;      // UsrText10, 家庭地址
    UsrText* m_native = nullptr;       // UsrText4, 籍贯
    QComboBox* m_class = nullptr;      // ComClass
    QComboBox* m_sex = nullptr;        // usrCombo4
    DatePicker* m_birth = nullptr;     // DTPicker1
    QPushButton* m_addClass = nullptr; // isButton3
    QPushButton* m_print = nullptr;    // isButton2
    usrBar* m_bar = nullptr;
    DataGrid* m_grid = nullptr;

    std::unique_ptr<store::Recordset> m_students;
    bool m_adding = false;
    QString m_editedNumber; // the student number when Edit was pressed
    QString m_lastClassProblem;
};

} // namespace app

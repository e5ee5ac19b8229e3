#pragma once

// The student search window: the students whose student number, name or age equals what the
// user typed. Every search and "全部" read tblStudent afresh from its file, so the window sees
// what student entry has saved; it never writes.
//
// With the box 即时查找 on (remembered in UserDefault.ini) the grid follows every keystroke
// instead, over the table last read: 学号 by its beginning, 名字 by characters or pinyin, 年龄
// as a whole number (InstantStudentSearch); a click on the 名字 heading sorts the names in
// Chinese order. With the box off the window is exactly the exact search above.

#include "app/ChildForm.h"

#include <memory>
#include <optional>

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace store {
class Recordset;
}

namespace app {

class DataGrid;
class InstantStudentSearch;
class UsrText;

class frmFind : public ChildForm {
    Q_OBJECT

public:
    explicit frmFind(QWidget* parent = nullptr);
    ~frmFind() override;

    // Fits itself in and shows every student.
    bool loadForm() override;

    store::Recordset* recordset() const { return m_students.get(); }

    // Puts the focus in the search text (Ctrl+F in the main window).
    void focusSearchText();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void fitGrid();
    void showAll();
    void search();
    // The table read afresh; none (and an empty grid) after telling the user it cannot be.
    std::unique_ptr<store::Recordset> openStudents();
    void showStudents(std::unique_ptr<store::Recordset> students);
    // The search as the user types, with the box 即时查找 on.
    void instantToggled(bool on);
    void startInstantSearch(bool filtered);
    void filterInstantly();
    void headingClicked(int column);

    UsrText* m_text = nullptr;       // UsrText1
    QRadioButton* m_options[3] = {}; // OptOp 0 学号, 1 名字, 2 年龄
    QPushButton* m_find = nullptr;   // cmdFind
    QPushButton* m_all = nullptr;    // cmdAll
    DataGrid* m_grid = nullptr;      // dg
    QCheckBox* m_instant = nullptr;  // chkInstant
    std::unique_ptr<store::Recordset> m_students;
    // Over m_students while the box is on; goes before the recordset it filters.
    std::unique_ptr<InstantStudentSearch> m_instantSearch;
    std::optional<Qt::SortOrder> m_nameOrder; // chosen by a click on the 名字 heading, box on
};

} // namespace app

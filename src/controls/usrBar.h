#pragma once

// The record edit bar: six buttons that drive the add, edit, delete, save, cancel and close
// cycle of a record window. Each click is passed to the window first; the bar then moves
// its edit state and switches its buttons.

#include <QWidget>

class QPushButton;

namespace app {

class usrBar : public QWidget {
    Q_OBJECT

public:
    enum EditState : int { Idle = 0, Adding = 1, Editing = 2 };

    static constexpr int WidthTwips = 4935; // left edge of 关闭 plus its width
    static constexpr int HeightTwips = 305; // height of 关闭 plus 5

    explicit usrBar(QWidget* parent = nullptr);

    // Asks "您确定要删除 <str1> 的信息?"; false only when the user answers No. An empty
    // str1 gives true without asking.
    bool DelInfo(const QString& str1);
    // The window reports from its Save handler whether the record was stored; the last
    // report counts and stays in force until the next one.
    void SaveStatic(bool blnVar);
    // 0 idle, 1 adding, 2 editing. (The name is spelled so.)
    int CurrentSate() const { return m_state; }
    // From now on 新增 only raises AddNew and disables itself.
    void AddNewEnable();

signals:
    void AddNew();
    void Cancel();
    void DelData();
    void Edit();
    void Save();
    void CloseForm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* addButton(const QString& name, const QString& caption, int leftTwips);
    void addNewClicked();
    void editClicked();
    void delDataClicked();
    void saveClicked();
    void cancelClicked();
    void closeClicked();
    void setIdleButtons();
    void setEditingButtons();

    QPushButton* m_addNew = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delData = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    int m_state = Idle;
    bool m_saveResult = false;
    bool m_addOnly = false;
};

} // namespace app

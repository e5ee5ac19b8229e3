#pragma once

// User administration: adds an account with a name, a password typed twice and a level,
// deletes an account, and sets a new password typed into the grid's 密码 column. Only a super
// administrator opens it. The account rules are those of accounts/UserAccounts.h, which the
// table tool's recovery commands share; passwords are stored only in the hashed form.
//
// Every change is written to tblUser when it is made; closing writes nothing.

#include "app/ChildForm.h"
#include "store/TableChanges.h"

#include <QtGlobal>

#include <memory>

class QComboBox;
class QGroupBox;
class QFocusEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace store {
class Recordset;
class Value;
} // namespace store

namespace app {

class DataGrid;
class UsrText;

class frmUser : public ChildForm {
    Q_OBJECT

public:
    explicit frmUser(QWidget* parent = nullptr);
    ~frmUser() override;

    bool loadForm() override;

    // The window's state as the add and the focus-loss tests leave it.
    int levelValue() const { return m_levelValue; } // 0 when the level text names no level
    bool nameAccepted() const { return m_nameAccepted; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void fitToWindow();
    // Fits the window, opens tblUser afresh and shows it; false after the message.
    bool openUsers();
    void levelTest();
    void nameTest();
    bool testsOnFocusLoss(const QFocusEvent* event) const;
    void addUser();
    void deleteUser();
    void cancel();
    void beforeColEdit(int columnIndex, bool& cancelEdit);
    void afterColUpdate(int columnIndex);
    store::Value hashedCellPassword(const QString& typed);
    // Commits and writes the window's recordset, when the file is still a user table that can
    // be read; false after the message, with nothing written.
    // Saves the window's changes onto the table as it stands; true when written. The window then
    // shows the table as it stands; after a failed write it gets `before` back.
    bool saveUsers(std::unique_ptr<store::Recordset> before, const store::WholeTableCheck& check = {});
    // Puts back the recordset as it was before a change that could not be written.
    void restoreUsers(std::unique_ptr<store::Recordset> before);

    QGroupBox* m_frame = nullptr;
    UsrText* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QComboBox* m_level = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
    DataGrid* m_grid = nullptr;

    std::unique_ptr<store::Recordset> m_users;
    // The rows as they stood when a password edit in the grid began, for a write that fails.
    std::unique_ptr<store::Recordset> m_beforeCellEdit;
    qint16 m_levelValue = 0;
    bool m_nameAccepted = false;
    bool m_closing = false;
    bool m_cellHashFailed = false;
};

} // namespace app

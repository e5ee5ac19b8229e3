#pragma once

// The login window: the program's first window. It checks a user name and password against
// tblUser, ends the program after the tenth failed attempt in a row, and on success records
// the login state, remembers the name and hands over to the main window.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class UsrText;

class frmLogin : public QWidget {
    Q_OBJECT

public:
    static constexpr int MaxAttempts = 10;
    // How the run ends at this window: 取消 (or Esc) is the user's own choice; giving up after
    // MaxAttempts failures is a failed run, for a script or a desktop session to see.
    static constexpr int CancelledExitStatus = 0;
    static constexpr int GaveUpExitStatus = 1;

    explicit frmLogin(QWidget* parent = nullptr);

    int failedAttempts() const { return m_failedAttempts; }

signals:
    // Emitted as the window closes after a successful login, once the name is remembered;
    // the receiver shows the main window.
    void loginSucceeded();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void placeOnScreen();
    void attemptLogin();
    void cancel();
    void reportFailedAttempt();
    void focusPasswordBox();

    UsrText* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_failedAttempts = 0;
    bool m_placedWithFrame = false;
};

} // namespace app

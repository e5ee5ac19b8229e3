#pragma once

// The program's QApplication, with the last guards of a run. An exception that no handler
// caught ends only the handler it came from: the user is told what failed and the program goes
// on (the handler's later steps, its save among them, never happen). A write past the
// file-size limit fails with EFBIG and is refused like any other write, instead of the signal
// ending the program without a word. It also names the program, gives every window the
// program's icon, and speaks Chinese whatever the system's locale: dates, numbers and Qt's own
// texts (dialog buttons, context menus, the calendar).

#include <QApplication>
#include <QTranslator>

namespace app {

class QuillonApplication : public QApplication {
    Q_OBJECT

public:
    QuillonApplication(int& argc, char** argv);

    // Delivers the event as QApplication does. An exception out of the receiver shows
    // "操作失败: " and its text through ShowMsg, and the event counts as not handled.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator m_qtTranslator;
};

} // namespace app

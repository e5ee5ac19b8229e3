#pragma once

// What the student search window's suites share: a program folder, the messages shown, the main
// window and the search window opened from its menu key (Ctrl+H), the window's grid and buttons,
// and the cells it shows. Header only; a test class derives from it beside QObject.

#include "controls/DataGrid.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "windows/frmFind.h"
#include "windows/mdiFrm.h"

#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <memory>

namespace testsupport {

class FindWindowFixture {
protected:
    // The part of every test's cleanup that the fixture owns.
    void closeEverything()
    {
        m_main.reset();
        m_messages.reset();
        m_folder.reset();
        resetLoginState();
    }
    void openMainWindow()
    {
        m_main = showMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    }
    app::frmFind* openFind()
    {
        if (!m_main)
            openMainWindow();
        QTest::keyClick(m_main.get(), Qt::Key_H, Qt::ControlModifier);
        m_form = m_main->findChild<app::frmFind*>(QStringLiteral("frmFind"));
        if (m_form && !QTest::qWaitForWindowExposed(m_form))
            return nullptr;
        return m_form;
    }
    app::DataGrid* grid() const { return m_form->findChild<app::DataGrid*>(QStringLiteral("dg")); }
    void click(const char* button) const
    {
        QTest::mouseClick(m_form->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
    // One column of every row shown, in the order shown.
    QStringList shown(int column) const
    {
        QStringList cells;
        const app::RecordsetModel* model = grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            cells << model->cellText(row, column);
        return cells;
    }
    // The 学号 of every row shown, in the order shown.
    QStringList numbersShown() const { return shown(1); }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
    QPointer<app::frmFind> m_form;
};

} // namespace testsupport

#include "windows/frmViewExam.h"

#include "app/ExamTable.h"
#include "app/FormServices.h"
#include "app/ListFillers.h"
#include "app/SubjectScores.h"
#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "controls/EdgeAnchors.h"
#include "controls/FormBuilder.h"
#include "export/ExportToExcel.h"
#include "store/Recordset.h"
#include "store/StoreError.h"
#include "windows/ScoreHistoryAccess.h"
#include "windows/ScoreStatisticsPanel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

namespace app {

frmViewExam::frmViewExam(QWidget* parent) : ChildForm(parent)
{
    setObjectName(QStringLiteral("frmViewExam"));
    setWindowTitle(QStringLiteral("成绩查询"));
    resize(twipsToPixels(12525, 6375));
    // Fitted to the main window's inner area, the window is seldom its designed size: the
    // grid and the list take up the difference, the buttons keep to the grid's right edge.
    m_anchors = new EdgeAnchors(this, size());
    buildLayout();
}

frmViewExam::~frmViewExam()
{
    dropResult();
}

void frmViewExam::buildLayout()
{
    QLabel* listLabel =
        addLabel(this, QStringLiteral("Label2"), QStringLiteral("科目信息"), QRect(120, 0, 0, 0));
    m_subjects = new QListWidget(this);
    m_subjects->setObjectName(QStringLiteral("lstSubject"));
    m_subjects->setGeometry(twipsRect(0, 240, 1335, 6000));
    nameFieldByLabel(listLabel, m_subjects);
    m_anchors->anchor(m_subjects, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);

    // Made before "打印明细": the Tab key follows the order of making, and its button stands
    // left of it.
    m_statistics = new ScoreStatisticsPanel(this, *m_anchors);

    m_print =
        addButton(this, QStringLiteral("isButton2"), QStringLiteral("打印明细"), QRect(8160, 240, 3015, 375));
    m_print->setAccessibleName(m_print->text());
    connect(m_print, &QPushButton::clicked, this, &frmViewExam::printDetails);
    m_anchors->anchor(m_print, Qt::TopEdge | Qt::RightEdge);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dg"));
    m_grid->setGeometry(twipsRect(1680, 840, 10455, 5295));
    m_grid->setAccessibleName(QStringLiteral("科目成绩"));
    m_grid->view()->setAccessibleName(QStringLiteral("科目成绩"));
    // The window never writes the table, so an edit here could never be kept.
    m_grid->setAllowUpdate(false);
    new ScoreHistoryAccess(m_grid); // 修改记录 of a row: its context menu and F9
    m_anchors->anchor(m_grid, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    m_statistics->keepChartClearOf(m_grid->view());
}

bool frmViewExam::loadForm()
{
    FitChild(this);
    QString problem;
    if (!FillSubjectList(m_subjects, &problem))
        ShowMsg(problem, MsgInformation);
    // No item is current either, so that the focus coming to the list chooses nothing and
    // the first Down chooses the first subject.
    m_subjects->setCurrentIndex(QModelIndex());
    // The chosen item is the selected one, by mouse or keyboard; connected once filled, so
    // that filling is no choice.
    connect(m_subjects, &QListWidget::itemSelectionChanged, this, [this] {
        if (QListWidgetItem* chosen = m_subjects->currentItem(); chosen && chosen->isSelected())
            chooseSubject(m_subjects->row(chosen));
    });
    // Enter on the chosen subject reads the file again too (a click on it changes nothing).
    m_subjects->installEventFilter(this);
    return true;
}

void frmViewExam::chooseSubject(int listRow)
{
    if (listRow < 0)
        return;
    const QString subject = m_subjects->item(listRow)->text();
    // The previous result goes before the file is read again, so that two copies of a large
    // table are never held at once.
    dropResult();
    std::unique_ptr<store::Recordset> result = openExamTable();
    if (result)
        keepSubjectHighestFirst(*result, subject);
    showResult(std::move(result));
    m_statistics->showSubject(subject, m_result.get());
}

void frmViewExam::showResult(std::unique_ptr<store::Recordset> result)
{
    m_grid->setDataSource(result.get());
    m_result = std::move(result);
}

void frmViewExam::dropResult()
{
    m_grid->setDataSource(nullptr);
    if (m_result && m_result->isOpen())
        m_result->close();
    m_result.reset();
}

void frmViewExam::printDetails()
{
    if (!m_result)
        return;
    // The export walks the view to its end; the grid then stands where it stood.
    const int row = m_result->currentIndex();
    // Named after the chosen subject, which a choice makes the list's current item.
    ExportToExcel(m_result.get(), m_subjects->currentItem()->text() + QStringLiteral("成绩"), this);
    m_result->moveTo(row);
    m_grid->refresh();
}

bool frmViewExam::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_subjects && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QListWidgetItem* chosen = m_subjects->currentItem();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && chosen && chosen->isSelected()) {
            chooseSubject(m_subjects->row(chosen));
            return true;
        }
    }
    return ChildForm::eventFilter(watched, event);
}

void frmViewExam::closeEvent(QCloseEvent* event)
{
    dropResult();
    ChildForm::closeEvent(event);
}

} // namespace app

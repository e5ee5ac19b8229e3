#include "windows/ScoreStatisticsPanel.h"

#include "app/ExamTable.h"
#include "app/Twips.h"
#include "controls/FormBuilder.h"
#include "store/Recordset.h"
#include "windows/frmScoreChart.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace app {

ScoreStatisticsPanel::ScoreStatisticsPanel(QWidget* window) : QObject(window), m_window(window)
{
    // In the caption row of the subject list, over the whole width of the grid: the row of the
    // print button leaves too little room for the line beside it.
    m_line = new QLabel(QStringLiteral("人数"), window);
    m_line->setObjectName(QStringLiteral("lblStatistics"));
    m_line->adjustSize();
    const QRect row = twipsRect(1680, 0, 10455, 240);
    m_line->setGeometry(row.x(), row.y(), row.width(), std::min(m_line->height(), row.height()));
    m_line->clear();
    m_line->setAccessibleName(QStringLiteral("成绩统计"));
    m_line->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Left of "打印明细": the window's layout reaches beyond the main window's inner area on
    // its right, where a button would be cut off.
    m_chartButton = addButton(window, QStringLiteral("IsBScoreBands"), QStringLiteral("分数段"),
                              QRect(7200, 240, 840, 375));
    m_chartButton->setAccessibleName(QStringLiteral("分数段分布图"));
    connect(m_chartButton, &QPushButton::clicked, this, &ScoreStatisticsPanel::openChart);

    window->installEventFilter(this);
}

void ScoreStatisticsPanel::showSubject(const QString& subject, const store::Recordset* rows)
{
    m_subject = subject;
    m_thresholds = readScoreThresholds();
    m_statistics.reset();
    if (rows && rows->isOpen())
        m_statistics = computeScoreStatistics(*rows, rows->fieldIndex(examtable::Score), m_thresholds);
    m_line->setText(m_statistics ? statisticsLine(*m_statistics) : QString());
    updateChart();
}

void ScoreStatisticsPanel::openChart()
{
    if (!m_chart) {
        if (m_subject.isEmpty())
            m_thresholds = readScoreThresholds(); // the bands as they will be
        m_chart = new frmScoreChart(m_window);
        // Over the top right of the query window's grid, clear of the subject list.
        const QPoint topRight = m_window->mapToGlobal(QPoint(m_window->width(), twipsToPixels(840)));
        m_chart->move(topRight - QPoint(m_chart->width() + twipsToPixels(390), 0));
        updateChart();
    }
    m_chart->show();
    m_chart->raise();
    m_chart->activateWindow();
}

void ScoreStatisticsPanel::updateChart()
{
    if (m_chart)
        m_chart->showSubject(m_subject, m_statistics ? &*m_statistics : nullptr, ScoreBands(m_thresholds));
}

bool ScoreStatisticsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The chart belongs to the query window: it closes with it.
    if (watched == m_window && event->type() == QEvent::Close && m_chart)
        m_chart->close();
    return QObject::eventFilter(watched, event);
}

} // namespace app

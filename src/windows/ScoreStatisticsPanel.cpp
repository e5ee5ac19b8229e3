#include "windows/ScoreStatisticsPanel.h"

#include "app/ExamTable.h"
#include "app/Twips.h"
#include "controls/EdgeAnchors.h"
#include "controls/FormBuilder.h"
#include "store/Recordset.h"
#include "windows/frmScoreChart.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace app {

ScoreStatisticsPanel::ScoreStatisticsPanel(QWidget* window, EdgeAnchors& anchors)
    : QObject(window), m_window(window)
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
    anchors.anchor(m_line, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

    // Left of "打印明细", keeping to the grid's right edge with it.
    m_chartButton = addButton(window, QStringLiteral("IsBScoreBands"), QStringLiteral("分数段"),
                              QRect(7200, 240, 840, 375));
    m_chartButton->setAccessibleName(QStringLiteral("分数段分布图"));
    connect(m_chartButton, &QPushButton::clicked, this, &ScoreStatisticsPanel::openChart);
    anchors.anchor(m_chartButton, Qt::TopEdge | Qt::RightEdge);

    window->installEventFilter(this);
}

void ScoreStatisticsPanel::showSubject(const QString& subject, const store::Recordset* rows)
{
    m_subject = subject;
    m_thresholds = readScoreThresholds();
    m_statistics.reset();
    if (rows && rows->isOpen())
        m_statistics = computeScoreStatistics(*rows, rows->fieldIndex(examtable::Score), m_thresholds);
    const QString line = m_statistics ? statisticsLine(*m_statistics) : QString();
    m_line->setText(line);
    // The name says what the line is; a screen reader reads the figures from its description.
    m_line->setAccessibleDescription(line);
    updateChart();
}

void ScoreStatisticsPanel::openChart()
{
    if (!m_chart) {
        if (m_subject.isEmpty())
            m_thresholds = readScoreThresholds(); // the bands as they will be
        m_chart = new frmScoreChart(m_window);
        updateChart();
    }
    m_chart->show();
    placeChart();
    m_chart->raise();
    m_chart->activateWindow();
}

void ScoreStatisticsPanel::updateChart()
{
    if (!m_chart)
        return;
    m_chart->showSubject(m_subject, m_statistics ? &*m_statistics : nullptr, ScoreBands(m_thresholds));
    // The grid's columns are fitted to the new rows; a chart the user has not moved keeps
    // clear of them.
    if (m_chart->isVisible() && m_chart->geometry() == m_chartPlace)
        placeChart();
}

void ScoreStatisticsPanel::placeChart()
{
    if (!m_grid) {
        m_chartPlace = m_chart->geometry();
        return;
    }
    // The grid's free part right of its columns, from the grid's top to its rows' bottom and
    // clear of its scroll bar.
    const QWidget* rows = m_grid->viewport();
    const QHeaderView* columns = m_grid->horizontalHeader();
    const int columnsEnd = std::clamp(columns->length() - columns->offset(), 0, rows->width());
    const QPoint rowsTopLeft = rows->mapToGlobal(QPoint(0, 0));
    const int gap = twipsToPixels(120);
    const int left = rowsTopLeft.x() + columnsEnd + gap;
    const int top = m_grid->mapToGlobal(QPoint(0, 0)).y();
    const QRect room(QPoint(left, top),
                     QPoint(rowsTopLeft.x() + rows->width() - 1, rowsTopLeft.y() + rows->height() - 1));
    m_chart->placeWithin(room);
    m_chartPlace = m_chart->geometry();
}

bool ScoreStatisticsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The chart belongs to the query window: it closes with it.
    if (watched == m_window && event->type() == QEvent::Close && m_chart)
        m_chart->close();
    return QObject::eventFilter(watched, event);
}

} // namespace app

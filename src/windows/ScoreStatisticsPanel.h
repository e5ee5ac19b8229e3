#pragma once

// The statistics of the score query: the line of figures above the grid and the push button
// "分数段" that opens the band chart, placed in the query window; the chart follows every
// choice of a subject while it is open.

#include "app/ScoreStatistics.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTableView>

#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace store {
class Recordset;
}

namespace app {

class EdgeAnchors;
class frmScoreChart;

class ScoreStatisticsPanel : public QObject {
    Q_OBJECT

public:
    // Places the line and the button in `window` (twips positions of that window), anchored
    // to the window's right edge with `anchors`.
    ScoreStatisticsPanel(QWidget* window, EdgeAnchors& anchors);

    // The grid beside whose columns the chart opens, so that it hides none of them.
    void keepChartClearOf(const QTableView* grid) { m_grid = grid; }

    // The chosen subject and its rows as the grid shows them (none when the table could not
    // be read). The pass and excellence marks are read afresh from the settings file.
    void showSubject(const QString& subject, const store::Recordset* rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openChart();
    void updateChart();
    void placeChart();

    QWidget* m_window;
    QLabel* m_line = nullptr;
    QPushButton* m_chartButton = nullptr;
    QPointer<const QTableView> m_grid;
    QPointer<frmScoreChart> m_chart;
    // Where the chart was last put; a chart still there follows the grid's columns.
    QRect m_chartPlace;
    QString m_subject;
    ScoreThresholds m_thresholds;
    std::optional<ScoreStatistics> m_statistics;
};

} // namespace app

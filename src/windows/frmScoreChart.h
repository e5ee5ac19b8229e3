#pragma once

// The score band chart of the score query: a bar per score band with the number of scores in
// it, titled "<科目> 分数段分布". A window of its own above the main window, owned by the
// query window, so that both stay in view (the query window fills the main window's inner
// area) and the chart goes when the query window goes. Esc closes it.

#include <QWidget>

class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QValueAxis;

namespace app {

class ScoreBands;
struct ScoreStatistics;

class frmScoreChart : public QWidget {
    Q_OBJECT

public:
    explicit frmScoreChart(QWidget* owner);

    // The bands of one subject. Without statistics (no subject chosen, or no table read) the
    // chart shows the bands without bars. The band above the full mark shows only when a
    // score lies in it.
    void showSubject(const QString& subject, const ScoreStatistics* statistics, const ScoreBands& bands);

    // Right-aligned at the top of `room` (screen coordinates, frame included): its layout size
    // where there is room, else as much as there is, down to the smallest readable size.
    void placeWithin(const QRect& room);

    QChart* chart() const { return m_chart; }

private:
    void scaleCountAxis(int highestCount);
    void fitBandLabels(const QRectF& plotArea);
    void placeCountTitle(const QRectF& plotArea);

    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    QBarSeries* m_series = nullptr;
    QBarSet* m_counts = nullptr;
    QBarCategoryAxis* m_bandAxis = nullptr;
    QValueAxis* m_countAxis = nullptr;
    // "人数", written across above the count axis: the axis' own title, turned on its side,
    // got too little room beside one-digit labels and showed only an ellipsis.
    QGraphicsSimpleTextItem* m_countTitle = nullptr;
};

} // namespace app

/*
 * Draws one bar per score band for a subject, with a count axis whose ticks are whole numbers. The
 * constructor builds the chart once and fills it through showSubject without statistics; later
 * calls replace only the title, bar values, band labels and axis scale. Bars and labels are
 * matched by position, so both are cut to the same number of bands.
 */
#include "windows/frmScoreChart.h"

#include "app/ScoreStatistics.h"
#include "app/Twips.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace app {

namespace {

const QString ChartTitle = QStringLiteral("分数段分布");

// The smallest of 1, 2, 5, 10, 20, 50 … that divides the count axis into at most five steps
// up to `highest`, so that its ticks are whole counts.
int countStep(int highest)
{
    // With 37 as the highest count, steps 1, 2 and 5 reach only 5, 10 and 25, while 10 reaches 50
    // and is returned. A highest count of 0 gives 1, so the step is never zero.
    for (int scale = 1;; scale *= 10) {
        for (const int step : {scale, 2 * scale, 5 * scale}) {
            if (highest <= 5 * step)
                return step;
        }
    }
}

} // namespace

frmScoreChart::frmScoreChart(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("frmScoreChart"));
    setWindowTitle(ChartTitle);
    resize(twipsToPixels(7200, 5400));

    m_counts = new QBarSet(QStringLiteral("人数"));
    m_series = new QBarSeries;
    // Ownership passes along as the parts are joined: the series takes the bar set, the chart
    // takes the series and axes, and the view takes the chart.
    m_series->append(m_counts);
    m_series->setLabelsVisible(true);
    m_series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    m_series->setLabelsFormat(QStringLiteral("@value"));

    m_chart = new QChart;
    m_chart->addSeries(m_series);
    m_chart->legend()->hide();
    m_bandAxis = new QBarCategoryAxis;
    m_bandAxis->setTitleText(QStringLiteral("分数段"));
    m_chart->addAxis(m_bandAxis, Qt::AlignBottom);
    m_series->attachAxis(m_bandAxis);
    m_countAxis = new QValueAxis;
    m_countAxis->setTitleText(QStringLiteral("人数"));
    m_countAxis->setLabelFormat(QStringLiteral("%d"));
    m_countAxis->setTickType(QValueAxis::TicksDynamic);
    m_countAxis->setTickAnchor(0);
    m_chart->addAxis(m_countAxis, Qt::AlignLeft);
    m_series->attachAxis(m_countAxis);
    // The theme colours bar labels for inside the bar; these stand above it, on the plot.
    m_counts->setLabelColor(m_bandAxis->labelsColor());

    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("chartBands"));
    m_view->setAccessibleName(QStringLiteral("分数段分布图"));
    m_view->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    showSubject(QString(), nullptr, ScoreBands());
}

void frmScoreChart::showSubject(const QString& subject, const ScoreStatistics* statistics,
                                const ScoreBands& bands)
{
    m_chart->setTitle(subject.isEmpty() ? ChartTitle : subject + QLatin1Char(' ') + ChartTitle);

    const bool aboveFull = statistics && statistics->bandCounts[ScoreBands::AboveFull] > 0;
    // AboveFull is used both as an index and as the number of bands before it, so that band is
    // left out unless it holds a score.
    const int shown = aboveFull ? ScoreBands::Count : ScoreBands::AboveFull;
    QList<qreal> counts;
    int highest = 0;
    if (statistics) {
        for (int band = 0; band < shown; ++band) {
            const int count = statistics->bandCounts[static_cast<std::size_t>(band)];
            counts << count;
            highest = std::max(highest, count);
        }
    }
    m_counts->remove(0, m_counts->count());
    m_counts->append(counts);
    m_bandAxis->setCategories(bands.labels().first(shown));
    scaleCountAxis(highest);
}

void frmScoreChart::scaleCountAxis(int highestCount)
{
    // The division drops the remainder, so the axis ends at the next multiple above the highest
    // count: with step 10, 37 gives 40 and 40 gives 50. A count of 0 gives a range of 0 to 1, not
    // an empty one.
    const int step = countStep(highestCount);
    // One step of room above the highest bar for its label.
    m_countAxis->setRange(0, (highestCount / step + 1) * step);
    m_countAxis->setTickInterval(step);
}

} // namespace app

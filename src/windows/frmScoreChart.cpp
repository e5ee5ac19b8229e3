#include "windows/frmScoreChart.h"

#include "app/FormServices.h"
#include "app/ScoreStatistics.h"
#include "app/Twips.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QShortcut>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWindow>

#include <algorithm>

namespace app {

namespace {

const QString ChartTitle = QStringLiteral("分数段分布");

// The room a band label takes beyond its text: the chart's margins around a label's text and
// the padding between labels, with some to spare.
constexpr qreal BandLabelRoom = 36;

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

frmScoreChart::frmScoreChart(QWidget* owner) : QWidget(owner, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmScoreChart"));
    setWindowTitle(ChartTitle);
    // Its caption ends with the credit as every other one does; a dialog-type window (not a
    // tool window) is one whose caption AppendCredit completes.
    AppendCredit();
    resize(twipsToPixels(7200, 5400));
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    m_counts = new QBarSet(QStringLiteral("人数"));
    m_series = new QBarSeries;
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
    m_countAxis->setLabelFormat(QStringLiteral("%d"));
    m_countAxis->setTickType(QValueAxis::TicksDynamic);
    m_countAxis->setTickAnchor(0);
    m_chart->addAxis(m_countAxis, Qt::AlignLeft);
    m_series->attachAxis(m_countAxis);
    // The theme colours bar labels for inside the bar; these stand above it, on the plot.
    m_counts->setLabelColor(m_bandAxis->labelsColor());

    m_countTitle = new QGraphicsSimpleTextItem(QStringLiteral("人数"), m_chart);
    m_countTitle->setFont(m_bandAxis->titleFont());
    m_countTitle->setBrush(m_bandAxis->titleBrush());
    connect(m_chart, &QChart::plotAreaChanged, this, [this](const QRectF& plotArea) {
        fitBandLabels(plotArea);
        placeCountTitle(plotArea);
    });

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

void frmScoreChart::placeWithin(const QRect& room)
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize designed = twipsToPixels(7200, 5400) + frameSize;
    const QSize smallest = twipsToPixels(4800, 3600) + frameSize;
    const QSize size(std::clamp(room.width(), smallest.width(), designed.width()),
                     std::clamp(room.height(), smallest.height(), designed.height()));
    resize(size - frameSize);
    // A window's position is that of its frame.
    move(room.left() + room.width() - size.width(), room.top());
}

// Band labels stand upright when each fits its band's width; else they turn to read upwards,
// so that none is cut short.
void frmScoreChart::fitBandLabels(const QRectF& plotArea)
{
    const QStringList labels = m_bandAxis->categories();
    if (labels.isEmpty())
        return;
    const QFontMetricsF metrics(m_bandAxis->labelsFont());
    qreal widest = 0;
    for (const QString& label : labels)
        widest = std::max(widest, metrics.horizontalAdvance(label));
    const int angle = widest + BandLabelRoom <= plotArea.width() / labels.size() ? 0 : -90;
    if (m_bandAxis->labelsAngle() != angle)
        m_bandAxis->setLabelsAngle(angle);
}

// Right-aligned with the count axis' labels, just above the top one (which stands halfway
// above the plot's top).
void frmScoreChart::placeCountTitle(const QRectF& plotArea)
{
    const QRectF title = m_countTitle->boundingRect();
    const qreal labelHeight = QFontMetricsF(m_countAxis->labelsFont()).height();
    const int gap = twipsToPixels(60);
    m_countTitle->setPos(plotArea.left() - title.width() - gap,
                         plotArea.top() - labelHeight / 2 - gap - title.height());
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

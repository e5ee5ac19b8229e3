// The statistics of the score query window and its band chart, driven through the real
// windows inside the real main window over real table files: the line of figures after a
// click on a subject, the chart's bars and title read from its series, the chart following
// each new choice and closing with the window, and the marks taken from UserDefault.ini.

#include <QtTest>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "app/LoginState.h"
#include "controls/DataGrid.h"
#include "support/ExamTestSupport.h"
#include "support/MessageRecorder.h"
#include "windows/frmScoreChart.h"
#include "windows/frmViewExam.h"

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::ScoreRow;
using Scores = std::vector<ScoreRow>;

namespace {

const QString Math = QStringLiteral("数学");
const QString Chinese = QStringLiteral("语文");
const QString Physics = QStringLiteral("物理");
const QString Quoted = QStringLiteral("O'Brien's 'x'");

// 数学: 90, 9.5, 90, 100.5 and a row without a score; 290 / 4 = 72.5.
const Scores ExamRows{
    {1, Math, QStringLiteral("张三"), 90.0},
    {2, Chinese, QStringLiteral("张三"), 85.0},
    {3, Math, QStringLiteral("李四"), 9.5},
    {4, Math, QStringLiteral("王五"), 90.0},
    {5, Math, QStringLiteral("赵六"), std::nullopt},
    {6, Quoted, QStringLiteral("李四"), 70.0},
    {7, Math, QStringLiteral("钱七"), 100.5},
    {8, Quoted, QStringLiteral("王五"), 60.0},
    {9, Physics, QStringLiteral("王五"), std::nullopt},
};

const QString MathLine =
    QStringLiteral("人数 4  平均分 72.5  最高分 100.5  最低分 9.5  及格率 75.0%  优秀率 75.0%  缺考 1");
const QStringList UsualBands{"0–59", "60–69", "70–79", "80–89", "90–100"};

} // namespace

class TestFrmScoreChart : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineSitsInTheFreeSpace();
    void lineAfterAClickOnASubject_data();
    void lineAfterAClickOnASubject();
    void lineFollowsTheFileAndAnUnusableTable();
    void chartShowsTheBandsOfTheChosenSubject();
    void chartFollowsEachChoiceAndClosesWithTheWindow();
    void marksFromTheSettingsFile();

private:
    void openWindow();
    void clickSubject(int listRow);
    app::frmScoreChart* openChart();
    QString line() const { return m_line->text(); }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
    app::frmViewExam* m_window = nullptr;
    QListWidget* m_subjects = nullptr;
    QLabel* m_line = nullptr;
    QPushButton* m_chartButton = nullptr;
};

namespace {

struct Bars {
    QString title;
    QStringList bands;
    QList<qreal> counts;
};

Bars barsOf(const app::frmScoreChart* chart)
{
    Bars bars;
    QChart* shown = chart->chart();
    bars.title = shown->title();
    const auto series = shown->series();
    if (series.size() != 1)
        return bars;
    auto* barSeries = qobject_cast<QBarSeries*>(series.first());
    if (!barSeries || barSeries->barSets().size() != 1)
        return bars;
    const QBarSet* set = barSeries->barSets().first();
    for (int i = 0; i < set->count(); ++i)
        bars.counts << set->at(i);
    const auto axes = barSeries->attachedAxes();
    for (QAbstractAxis* axis : axes) {
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
            bars.bands = categories->categories();
    }
    return bars;
}

} // namespace

void TestFrmScoreChart::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("3"));
    testsupport::writeStudentTable(*m_folder, {QStringLiteral("张三"), QStringLiteral("李四")});
    testsupport::writeSubjectTable(*m_folder, {Math, Chinese, Quoted, Physics, QStringLiteral("音乐")});
    testsupport::writeScoreTable(*m_folder, ExamRows);
}

void TestFrmScoreChart::cleanup()
{
    m_main.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

void TestFrmScoreChart::openWindow()
{
    m_main = testsupport::openScoreMainWindow();
    m_window = qobject_cast<app::frmViewExam*>(testsupport::runWindowCommand(
        *m_main, QStringLiteral("mnuFindClass"), QStringLiteral("frmViewExam")));
    QVERIFY(m_window);
    m_subjects = m_window->findChild<QListWidget*>(QStringLiteral("lstSubject"));
    m_line = m_window->findChild<QLabel*>(QStringLiteral("lblStatistics"));
    m_chartButton = m_window->findChild<QPushButton*>(QStringLiteral("IsBScoreBands"));
    QVERIFY(m_subjects && m_line && m_chartButton);
    QTRY_VERIFY(m_window->isVisible());
}

void TestFrmScoreChart::clickSubject(int listRow)
{
    QListWidgetItem* item = m_subjects->item(listRow);
    QVERIFY(item);
    QTest::mouseClick(m_subjects->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_subjects->visualItemRect(item).center());
    QCOMPARE(m_subjects->currentRow(), listRow);
}

app::frmScoreChart* TestFrmScoreChart::openChart()
{
    QTest::mouseClick(m_chartButton, Qt::LeftButton);
    auto* chart = m_window->findChild<app::frmScoreChart*>(QStringLiteral("frmScoreChart"));
    if (chart && !QTest::qWaitForWindowExposed(chart))
        return nullptr;
    return chart;
}

void TestFrmScoreChart::lineSitsInTheFreeSpace()
{
    openWindow();
    QCOMPARE(line(), QString());
    QVERIFY(!m_line->accessibleName().isEmpty());
    QCOMPARE(m_chartButton->text(), QStringLiteral("分数段"));
    QVERIFY(!m_chartButton->accessibleName().isEmpty());

    auto* print = m_window->findChild<QPushButton*>(QStringLiteral("isButton2"));
    auto* grid = m_window->findChild<app::DataGrid*>(QStringLiteral("dg"));
    QVERIFY(print && grid);
    const QRect lineRect = m_line->geometry();
    const QRect button = m_chartButton->geometry();
    // Right of the subject list, above the grid and as wide, clear of both buttons; the new
    // button beside "打印明细" on the same row.
    QVERIFY(lineRect.left() > m_subjects->geometry().right());
    QVERIFY(lineRect.bottom() < grid->geometry().top());
    QCOMPARE(lineRect.left(), grid->geometry().left());
    QCOMPARE(lineRect.right(), grid->geometry().right());
    QVERIFY(!lineRect.intersects(print->geometry()) && !lineRect.intersects(button));
    QCOMPARE(button.top(), print->geometry().top());
    QCOMPARE(button.height(), print->geometry().height());
    QVERIFY(button.right() < print->geometry().left());
    QVERIFY(button.left() > m_subjects->geometry().right());
    // Within the window as it fits the main window's inner area, where a user can reach it.
    QVERIFY(button.right() < m_window->width());
    // Keyboard order: the list, "打印明细", "分数段", the grid.
    print->setFocus(Qt::TabFocusReason);
    QTest::keyClick(print, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_chartButton);
}

void TestFrmScoreChart::lineAfterAClickOnASubject_data()
{
    QTest::addColumn<int>("listRow");
    QTest::addColumn<QString>("line");
    QTest::newRow("scores and a row without one") << 0 << MathLine;
    QTest::newRow("one score")
        << 1 << QStringLiteral("人数 1  平均分 85.0  最高分 85  最低分 85  及格率 100.0%  优秀率 0.0%");
    // 60 is a pass.
    QTest::newRow("quotes in the name")
        << 2 << QStringLiteral("人数 2  平均分 65.0  最高分 70  最低分 60  及格率 100.0%  优秀率 0.0%");
    QTest::newRow("only a row without a score") << 3 << QStringLiteral("缺考 1");
    QTest::newRow("no rows") << 4 << QString();
}

void TestFrmScoreChart::lineAfterAClickOnASubject()
{
    QFETCH(int, listRow);
    QFETCH(QString, line);
    openWindow();
    clickSubject(listRow);
    QCOMPARE(this->line(), line);
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmScoreChart::lineFollowsTheFileAndAnUnusableTable()
{
    openWindow();
    clickSubject(1);
    Scores changed = ExamRows;
    changed.push_back({10, Chinese, QStringLiteral("李四"), 95.0});
    testsupport::writeScoreTable(*m_folder, changed);
    clickSubject(0);
    QCOMPARE(line(), MathLine);
    clickSubject(1);
    QCOMPARE(line(),
             QStringLiteral("人数 2  平均分 90.0  最高分 95  最低分 85  及格率 100.0%  优秀率 50.0%"));

    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("tblExam.xml"))));
    clickSubject(0);
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(line(), QString());
}

void TestFrmScoreChart::chartShowsTheBandsOfTheChosenSubject()
{
    openWindow();
    // Before a choice: the bands without bars.
    app::frmScoreChart* chart = openChart();
    QVERIFY(chart);
    QVERIFY(chart->isWindow());
    Bars bars = barsOf(chart);
    QCOMPARE(bars.title, QStringLiteral("分数段分布"));
    QCOMPARE(bars.bands, UsualBands);
    QVERIFY(bars.counts.isEmpty());

    // 9.5 | – | – | – | 90, 90 | 100.5: the band above 100 shows since a score lies in it.
    clickSubject(0);
    bars = barsOf(chart);
    QCOMPARE(bars.title, QStringLiteral("数学 分数段分布"));
    QCOMPARE(bars.bands, UsualBands + QStringList{"高于100"});
    QCOMPARE(bars.counts, (QList<qreal>{1, 0, 0, 0, 2, 1}));
    // Each bar carries its count above it, in a colour that shows on the plot.
    auto* series = qobject_cast<QBarSeries*>(chart->chart()->series().first());
    QVERIFY(series->isLabelsVisible());
    QCOMPARE(series->labelsFormat(), QStringLiteral("@value"));
    QCOMPARE(series->labelsPosition(), QAbstractBarSeries::LabelsOutsideEnd);
    auto* view = chart->findChild<QChartView*>();
    QVERIFY(view);
    const QImage shown = view->grab().toImage();
    const QPoint plotCorner = view->mapFromScene(chart->chart()->plotArea().topLeft() + QPointF(3, 3));
    const QColor plot = shown.pixelColor(plotCorner * shown.devicePixelRatio());
    const QColor label = series->barSets().first()->labelColor();
    QVERIFY2(std::abs(label.lightness() - plot.lightness()) > 100,
             qPrintable(label.name() + QStringLiteral(" on ") + plot.name()));

    // Still one score query window: the chart is no child window of the main window.
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
    QCOMPARE(
        testsupport::runWindowCommand(*m_main, QStringLiteral("mnuFindClass"), QStringLiteral("frmViewExam")),
        m_window);
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmScoreChart::chartFollowsEachChoiceAndClosesWithTheWindow()
{
    openWindow();
    clickSubject(2);
    app::frmScoreChart* chart = openChart();
    QVERIFY(chart);
    Bars bars = barsOf(chart);
    QCOMPARE(bars.title, Quoted + QStringLiteral(" 分数段分布"));
    QCOMPARE(bars.bands, UsualBands);
    QCOMPARE(bars.counts, (QList<qreal>{0, 1, 1, 0, 0}));

    clickSubject(1);
    bars = barsOf(chart);
    QCOMPARE(bars.title, QStringLiteral("语文 分数段分布"));
    QCOMPARE(bars.counts, (QList<qreal>{0, 0, 0, 1, 0}));

    // A subject without scores: every band empty.
    clickSubject(3);
    bars = barsOf(chart);
    QCOMPARE(bars.title, QStringLiteral("物理 分数段分布"));
    QCOMPARE(bars.counts, (QList<qreal>{0, 0, 0, 0, 0}));

    // Closed and opened again: the same chart on the subject chosen meanwhile.
    chart->close();
    QVERIFY(!chart->isVisible());
    clickSubject(0);
    QCOMPARE(openChart(), chart);
    QVERIFY(chart->isVisible());
    QCOMPARE(barsOf(chart).counts, (QList<qreal>{1, 0, 0, 0, 2, 1}));

    QPointer<app::frmScoreChart> watched = chart;
    m_main->mdiArea()->closeAllSubWindows();
    QTRY_VERIFY(!watched || !watched->isVisible());
    QTRY_VERIFY(!watched);
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmScoreChart::marksFromTheSettingsFile()
{
    // A 150-point paper; the remembered user name stays where it is.
    QFile settings(m_folder->file(QStringLiteral("UserDefault.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[UserDefault]\r\nUserName=admin\r\n[Statistics]\r\nPass=90\r\nExcellent=100\r\n");
    settings.close();
    openWindow();
    app::frmScoreChart* chart = openChart();
    QVERIFY(chart);
    QCOMPARE(barsOf(chart).bands, (QStringList{"0–89", "90–104", "105–119", "120–134", "135–150"}));

    clickSubject(0);
    QCOMPARE(
        line(),
        QStringLiteral("人数 4  平均分 72.5  最高分 100.5  最低分 9.5  及格率 75.0%  优秀率 25.0%  缺考 1"));
    QCOMPARE(barsOf(chart).counts, (QList<qreal>{1, 3, 0, 0, 0}));

    // Marks that make no sense give 60 and 90 at the next choice.
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[Statistics]\r\nPass=100\r\nExcellent=90\r\n");
    settings.close();
    clickSubject(1);
    clickSubject(0);
    QCOMPARE(line(), MathLine);
    QCOMPARE(barsOf(chart).bands, UsualBands + QStringList{"高于100"});
    QCOMPARE(m_messages->count(), 0);
}

QTEST_MAIN(TestFrmScoreChart)
#include "tst_frmscorechart.moc"

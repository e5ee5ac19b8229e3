// The statistics of the score query window and its band chart, driven through the real
// windows inside the real main window over real table files: the line of figures after a
// click on a subject, also as a screen reader reads it, the chart's bars and title read from
// its series, its texts as laid out, its place beside the grid's columns, its caption and
// Esc, the chart following each new choice and closing with the window, and the marks taken
// from UserDefault.ini.

#include <QtTest>

#include <QAccessible>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "controls/DataGrid.h"
#include "support/ExamTestSupport.h"
#include "support/MessageRecorder.h"
#include "windows/frmScoreChart.h"
#include "windows/frmViewExam.h"

#include <algorithm>
#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::ScoreRow;
using Scores = std::vector<ScoreRow>;

namespace {

const QString Math = QStringLiteral("数学");
const QString Chinese = QStringLiteral("语文");
const QString Physics = QStringLiteral("物理");
// The single quotes check that a subject is still matched to its score rows when its name contains
// quote characters.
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

// The row without a score is left out of the four counted and appears as 缺考 1. Three of the four
// scores reach 60 and the same three reach 90, hence 75.0% twice.
const QString MathLine =
    QStringLiteral("人数 4  平均分 72.5  最高分 100.5  最低分 9.5  及格率 75.0%  优秀率 75.0%  缺考 1");
// The ranges are joined by an en dash, not a hyphen. The band above 100 is appended by the tests
// that expect it.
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
    void chartTextsShowWhole_data();
    void chartTextsShowWhole();
    void chartHidesNoColumnOfTheGrid_data();
    void chartHidesNoColumnOfTheGrid();
    void chartCaptionEndsWithTheCredit();
    void escapeClosesTheChart();
    void marksFromTheSettingsFile();

private:
    void openWindow();
    void clickSubject(int listRow);
    app::frmScoreChart* openChart();
    QString line() const { return m_line->text(); }
    // What a screen reader reads of the line: its name, then its description.
    QStringList spokenLine() const;

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
    // This pointer and the three below refer to widgets inside m_main and are set by openWindow().
    // They are not valid after the window closes.
    app::frmViewExam* m_window = nullptr;
    QListWidget* m_subjects = nullptr;
    QLabel* m_line = nullptr;
    QPushButton* m_chartButton = nullptr;
};

namespace {

// A plain copy of what the chart shows, with counts in the order of the bars. It does not follow
// later changes, so tests call barsOf() again after each click.
struct Bars {
    QString title;
    QStringList bands;
    QList<qreal> counts;
};

// Returns with the title alone unless there is exactly one bar series with exactly one set. Empty
// bands therefore point to a chart of another build, while filled bands with empty counts mean
// that no subject is chosen yet.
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
    // Bands come from the axis attached to the series, so a category axis that was added to the
    // chart but not attached would leave them empty.
    const auto axes = barSeries->attachedAxes();
    for (QAbstractAxis* axis : axes) {
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
            bars.bands = categories->categories();
    }
    return bars;
}

// A text the chart draws, as laid out: its words, where it stands and whether it is upright.
struct ShownText {
    QString text;
    QRectF place;
    bool upright = true;
};

QList<ShownText> shownTexts(const app::frmScoreChart* chart)
{
    QList<ShownText> texts;
    const auto* view = chart->findChild<QChartView*>();
    if (!view)
        return texts;
    const auto items = view->scene()->items();
    for (const QGraphicsItem* item : items) {
        QString text;
        if (const auto* rich = dynamic_cast<const QGraphicsTextItem*>(item))
            text = rich->toPlainText();
        else if (const auto* plain = dynamic_cast<const QGraphicsSimpleTextItem*>(item))
            text = plain->text();
        if (item->isVisible() && !text.isEmpty())
            texts.append({text, item->sceneBoundingRect(), !item->sceneTransform().isRotating()});
    }
    return texts;
}

bool isCutShort(const QString& text)
{
    return text.endsWith(QStringLiteral("...")) || text.endsWith(QChar(0x2026));
}

} // namespace

// The order of the subject table gives the list rows that tests click: 0 数学, 1 语文, 2 the quoted
// name, 3 物理, 4 音乐. The last has no score rows at all.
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

// Settings that must count from the start have to be written before this call. The checks inside
// return from the helper only.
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

QStringList TestFrmScoreChart::spokenLine() const
{
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(m_line);
    if (!spoken)
        return {};
    return {spoken->text(QAccessible::Name), spoken->text(QAccessible::Description)};
}

// visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to the
// list itself. The last check catches a click that missed the row.
void TestFrmScoreChart::clickSubject(int listRow)
{
    QListWidgetItem* item = m_subjects->item(listRow);
    QVERIFY(item);
    QTest::mouseClick(m_subjects->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_subjects->visualItemRect(item).center());
    QCOMPARE(m_subjects->currentRow(), listRow);
}

// Returns null when the chart is missing or never gets exposed. QVERIFY cannot be used here
// because it expands to a return without a value. The chart is a child object of the query window
// although it is shown as a window of its own.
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
    // Keyboard order as they stand on screen: the list, "分数段", "打印明细", the grid.
    m_subjects->setFocus(Qt::TabFocusReason);
    for (QWidget* next : {static_cast<QWidget*>(m_chartButton), static_cast<QWidget*>(print),
                          static_cast<QWidget*>(grid->view())}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    print->setFocus(Qt::TabFocusReason);
    QTest::keyClick(print, Qt::Key_Backtab, Qt::ShiftModifier);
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
    QCOMPARE(spokenLine(), (QStringList{QStringLiteral("成绩统计"), line}));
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
    QCOMPARE(spokenLine().value(1), line());

    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("tblExam.xml"))));
    clickSubject(0);
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(line(), QString());
    QCOMPARE(spokenLine(), (QStringList{QStringLiteral("成绩统计"), QString()}));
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
    // Three pixels inside the plot area's corner, so that the sample misses its edge. The grabbed
    // image may have more pixels than the widget, hence the scaling by the device pixel ratio
    // below.
    const QPoint plotCorner = view->mapFromScene(chart->chart()->plotArea().topLeft() + QPointF(3, 3));
    const QColor plot = shown.pixelColor(plotCorner * shown.devicePixelRatio());
    const QColor label = series->barSets().first()->labelColor();
    // Lightness runs from 0 to 255; a gap above 100 keeps the numbers readable on the plot in a
    // light or dark theme.
    QVERIFY2(std::abs(label.lightness() - plot.lightness()) > 100,
             qPrintable(label.name() + QStringLiteral(" on ") + plot.name()));

    // Still one score query window: the chart is no child window of the main window.
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
    // Running the menu command again must bring back the window that is already open, not a second
    // one.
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
    // The scores 60 and 70 sit on the lower edges of their bands: 60 belongs to 60–69 and 70 to
    // 70–79.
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
    // The same pointer comes back, so closing the chart only hides it. It also took in the subject
    // clicked while it was hidden.
    QCOMPARE(openChart(), chart);
    QVERIFY(chart->isVisible());
    QCOMPARE(barsOf(chart).counts, (QList<qreal>{1, 0, 0, 0, 2, 1}));

    // QPointer turns null when the chart is deleted. The waits let the event loop run, first until
    // the chart is out of sight and then until it is gone.
    QPointer<app::frmScoreChart> watched = chart;
    m_main->mdiArea()->closeAllSubWindows();
    QTRY_VERIFY(!watched || !watched->isVisible());
    QTRY_VERIFY(!watched);
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmScoreChart::chartTextsShowWhole_data()
{
    QTest::addColumn<int>("listRow");
    QTest::addColumn<int>("width"); // the chart's width in pixels; 0: as it opens
    QTest::newRow("five bands") << 1 << 0;
    QTest::newRow("band above the full mark") << 0 << 0;
    QTest::newRow("band above the full mark, wide chart") << 0 << 900;
}

// Every band label, the count axis' title "人数" and the chart's title as the chart lays
// them out: none cut short, each whole, the labels apart from each other, "人数" upright in
// view and clear of every other text.
void TestFrmScoreChart::chartTextsShowWhole()
{
    QFETCH(int, listRow);
    QFETCH(int, width);
    openWindow();
    clickSubject(listRow);
    app::frmScoreChart* chart = openChart();
    QVERIFY(chart);
    if (width > 0)
        chart->resize(width, chart->height());
    const QStringList bands = barsOf(chart).bands;
    QVERIFY(bands.size() >= 5);

    // The layout follows the chart's size when the events have run.
    QTRY_VERIFY(!shownTexts(chart).isEmpty());
    QCoreApplication::processEvents();
    const QList<ShownText> texts = shownTexts(chart);
    QStringList all;
    for (const ShownText& shown : texts)
        all << shown.text;
    for (const ShownText& shown : texts)
        QVERIFY2(!isCutShort(shown.text), qPrintable(all.join(QStringLiteral(" | "))));

    const QRectF inView = chart->chart()->rect();
    QList<ShownText> labels;
    for (const QString& band : bands) {
        const auto found = std::find_if(texts.begin(), texts.end(),
                                        [&](const ShownText& shown) { return shown.text == band; });
        QVERIFY2(found != texts.end(),
                 qPrintable(band + QStringLiteral(" not among ") + all.join(QStringLiteral(" | "))));
        QVERIFY(inView.contains(found->place));
        for (const ShownText& other : labels)
            QVERIFY2(!other.place.intersects(found->place),
                     qPrintable(other.text + QStringLiteral(" on ") + band));
        labels << *found;
        // Given room, the labels stand upright.
        if (width > 0)
            QVERIFY2(found->upright, qPrintable(band));
    }

    const auto count = std::find_if(texts.begin(), texts.end(), [](const ShownText& shown) {
        return shown.text == QStringLiteral("人数");
    });
    QVERIFY2(count != texts.end(), qPrintable(all.join(QStringLiteral(" | "))));
    QVERIFY(count->upright);
    QVERIFY(inView.contains(count->place));
    for (const ShownText& other : texts) {
        if (&other != &*count)
            QVERIFY2(!other.place.intersects(count->place),
                     qPrintable(other.text + QStringLiteral(" on 人数")));
    }
    QVERIFY(all.contains(chart->chart()->title()));
}

void TestFrmScoreChart::chartHidesNoColumnOfTheGrid_data()
{
    QTest::addColumn<bool>("chosenFirst");
    QTest::newRow("opened after a choice") << true;
    QTest::newRow("opened before a choice") << false;
}

// At the main window's default size the chart opens inside the main window's inner area,
// over the grid's free part: no column of the grid, 分数 among them, lies under it.
void TestFrmScoreChart::chartHidesNoColumnOfTheGrid()
{
    QFETCH(bool, chosenFirst);
    openWindow();
    if (chosenFirst)
        clickSubject(0);
    app::frmScoreChart* chart = openChart();
    QVERIFY(chart);
    if (!chosenFirst)
        clickSubject(0);

    auto* grid = m_window->findChild<app::DataGrid*>(QStringLiteral("dg"));
    QVERIFY(grid);
    QTableView* view = grid->view();
    const int columns = view->model()->columnCount();
    QCOMPARE(view->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("分数"));
    const QRect frame = chart->frameGeometry();
    const int top = view->horizontalHeader()->mapToGlobal(QPoint(0, 0)).y();
    for (int column = 0; column < columns; ++column) {
        const QRect inRows = QRect(view->columnViewportPosition(column), 0, view->columnWidth(column),
                                   view->viewport()->height())
                                 .intersected(view->viewport()->rect());
        QVERIFY(!inRows.isEmpty());
        const QPoint topLeft = view->viewport()->mapToGlobal(inRows.topLeft());
        const QRect onScreen(QPoint(topLeft.x(), top),
                             QPoint(topLeft.x() + inRows.width() - 1, topLeft.y() + inRows.height() - 1));
        QVERIFY2(!frame.intersects(onScreen),
                 qPrintable(view->model()->headerData(column, Qt::Horizontal).toString()));
    }
    const QWidget* inner = m_main->mdiArea()->viewport();
    QVERIFY(QRect(inner->mapToGlobal(QPoint(0, 0)), inner->size()).contains(frame));
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmScoreChart::chartCaptionEndsWithTheCredit()
{
    openWindow();
    app::frmScoreChart* chart = openChart();
    QVERIFY(chart);
    // Formed as every caption is: its own text, a dash, then the credit with its own dash.
    const QString caption = QStringLiteral("分数段分布-") + app::CreditText();
    QCOMPARE(chart->windowTitle(), caption);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("成绩查询-") + app::CreditText());
    // Another window fitted into the main window leaves the credit there once.
    QVERIFY(testsupport::runWindowCommand(*m_main, QStringLiteral("mnuMark"), QStringLiteral("frmExam")));
    QCOMPARE(chart->windowTitle(), caption);
}

void TestFrmScoreChart::escapeClosesTheChart()
{
    openWindow();
    app::frmScoreChart* chart = openChart();
    QVERIFY(chart);
    QTRY_VERIFY(chart->isActiveWindow());
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && focused->window() == chart ? focused : chart, Qt::Key_Escape);
    QVERIFY(!chart->isVisible());
    QVERIFY(m_window->isVisible());
    // The button opens it again.
    QCOMPARE(openChart(), chart);
    QVERIFY(chart->isVisible());
}

// A pass mark of 90 gives a top of 150 and steps of 15, as 60 gives 100 and steps of 10. The chart
// shows these bands even before a subject is chosen.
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
    // 9.5 falls in 0–89, while 90, 90 and 100.5 all fall in 90–104. Only 100.5 reaches the mark of
    // 100, hence 25.0% above.
    QCOMPARE(barsOf(chart).counts, (QList<qreal>{1, 3, 0, 0, 0}));

    // Marks that make no sense give 60 and 90 at the next choice.
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The pass mark lies above the mark for excellent, so neither of the two is used.
    settings.write("[Statistics]\r\nPass=100\r\nExcellent=90\r\n");
    settings.close();
    // 数学 is already the current row; going through 语文 makes the second click a new choice that
    // reads the settings again.
    clickSubject(1);
    clickSubject(0);
    QCOMPARE(line(), MathLine);
    QCOMPARE(barsOf(chart).bands, UsualBands + QStringList{"高于100"});
    QCOMPARE(m_messages->count(), 0);
}

QTEST_MAIN(TestFrmScoreChart)
#include "tst_frmscorechart.moc"

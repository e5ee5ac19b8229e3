// Every child window of the main window, opened through the real main window at its default
// size and at a larger one, over tables with enough rows that the grids and lists need scroll
// bars: no visible control ends outside its window, and every control is named for a screen
// reader by what the user reads on it or beside it.

#include <QtTest>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>

#include "app/LoginState.h"
#include "support/ExamTestSupport.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/TableRows.h"
#include "windows/ChildWindows.h"
#include "windows/mdiFrm.h"

#include <algorithm>
#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::TableRow;

namespace {

// Enough rows that no grid or list of the windows shows them all at once.
constexpr int RowCount = 60;

// The child windows checked; one added to the program without a row here fails the first test.
const QStringList CheckedWindows = {"frmStudent", "frmFind",     "frmClass", "frmSubject",
                                    "frmExam",    "frmViewExam", "frmUser",  "frmImport"};

// The score chart is no child window of its own: the score query window opens it.
const QString ScoreChart = QStringLiteral("frmScoreChart");

// The text a control shows, as its name must contain it: without the access key's "&", the
// spaces that spread a caption out ("姓  名") and the colon after a label.
QString shownText(QString text)
{
    text.remove(QLatin1Char('&'));
    text.remove(QLatin1Char(':'));
    text.remove(QChar(0xFF1A)); // full-width colon
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

QString describe(const QWidget* control)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(control->metaObject()->className()), control->objectName());
}

QString describe(QRect place)
{
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height());
}

// Whether the control lies in what a scroll area scrolls: its viewport clips it, so it may
// reach beyond the window.
bool scrolledContent(const QWidget* control, const QWidget* window)
{
    for (const QWidget* inner = control; inner && inner != window; inner = inner->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(inner->parentWidget());
        if (area && inner != control && inner == area->viewport())
            return true;
    }
    return false;
}

// The visible controls of a window, scrolled content left out.
QList<QWidget*> visibleControls(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isWindow() && control->isVisibleTo(window) && !scrolledContent(control, window))
            controls << control;
    }
    return controls;
}

// A drop-down, a spin or date box, or an input field: what the user types or picks into.
bool takesInput(const QWidget* control)
{
    return qobject_cast<const QComboBox*>(control) || qobject_cast<const QAbstractSpinBox*>(control) ||
           control->property("quillonInputField").toBool();
}

// A control that takes input and needs a label; the edit field inside one of the above is left
// to its owner.
bool isField(const QWidget* control)
{
    if (takesInput(control))
        return true;
    if (!qobject_cast<const QLineEdit*>(control))
        return false;
    for (const QWidget* outer = control->parentWidget(); outer; outer = outer->parentWidget()) {
        if (takesInput(outer))
            return false;
    }
    return true;
}

// What a screen reader reads as the control's name.
QString readName(QWidget* control)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Whether a screen reader relates the field to the label (on X11 the relation, not the name,
// tells what a drop-down is for: Qt reads a drop-down's value as its name there).
bool labelledBy(QWidget* field, QLabel* label)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    if (!accessible)
        return false;
    const auto relations = accessible->relations(QAccessible::Label);
    return std::any_of(relations.begin(), relations.end(),
                       [label](const auto& relation) { return relation.first->object() == label; });
}

QString studentNumber(int row)
{
    return QStringLiteral("2024%1").arg(row, 3, 10, QLatin1Char('0'));
}

TableRow student(int row)
{
    using store::Value;
    store::DateTime birth;
    birth.year = 2006;
    birth.month = 1 + row % 12;
    birth.day = 1 + row % 28;
    return {{"id", Value::integer(row)},
            {"学号", testsupport::textOf(studentNumber(row))},
            {"名字", testsupport::textOf(QStringLiteral("学生%1").arg(row))},
            {"性别", testsupport::textOf(row % 2 ? QStringLiteral("男") : QStringLiteral("女"))},
            {"年龄", Value::integer(16 + row % 4)},
            {"联系电话", testsupport::textOf(QStringLiteral("138%1").arg(row, 8, 10, QLatin1Char('0')))},
            {"家庭地址", testsupport::textOf(QStringLiteral("北京市海淀区中关村大街%1号").arg(row))},
            {"民族", testsupport::textOf(QStringLiteral("汉"))},
            {"籍贯", testsupport::textOf(QStringLiteral("北京"))},
            {"出生年月日", Value::dateTime(birth)},
            {"ClassID", testsupport::textOf(QString::number(1 + row % 3))}};
}

} // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyChildWindowIsChecked();
    void controlsStayInsideTheWindow_data();
    void controlsStayInsideTheWindow();
    void namesCarryWhatTheUserReads_data();
    void namesCarryWhatTheUserReads();

private:
    void addWindowRows(bool withLargerSize);
    // Opens the window as the user would (the chart from the score query window, with a
    // subject chosen so that its grid and the chart show rows) and returns it.
    QWidget* openWindow(const QString& name, bool larger);
    QWidget* openChild(const QString& name);

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
};

void TestWindowLayout::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("1")); // a super administrator opens every window

    std::vector<TableRow> students;
    std::vector<testsupport::ScoreRow> scores;
    std::vector<TableRow> classes;
    std::vector<testsupport::Account> accounts;
    QStringList subjects;
    for (int row = 1; row <= RowCount; ++row) {
        students.push_back(student(row));
        scores.push_back({row, QStringLiteral("语文"), QStringLiteral("学生%1").arg(row),
                          double(40 + row % 61), studentNumber(row)});
        classes.push_back({{"id", store::Value::integer(row)},
                           {"班级名称", testsupport::textOf(QStringLiteral("高一(%1)班").arg(row))}});
        subjects << QStringLiteral("科目%1").arg(row);
        accounts.push_back({QStringLiteral("user%1").arg(row), QStringLiteral("secret"),
                            store::Value::integer(1 + row % 3)});
    }
    subjects.prepend(QStringLiteral("语文"));
    testsupport::writeTableRows(m_folder->file(QStringLiteral("tblStudent.xml")),
                                QStringLiteral("tblStudent"), students);
    testsupport::writeTableRows(m_folder->file(QStringLiteral("tblClass.xml")), QStringLiteral("tblClass"),
                                classes);
    testsupport::writeScoreTable(*m_folder, scores);
    testsupport::writeSubjectTable(*m_folder, subjects);
    testsupport::writeUserTable(*m_folder, accounts);
}

void TestWindowLayout::cleanup()
{
    m_main.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

void TestWindowLayout::addWindowRows(bool withLargerSize)
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("larger");
    for (const QString& window : CheckedWindows + QStringList{ScoreChart}) {
        QTest::newRow(qPrintable(window + QStringLiteral(" default size"))) << window << false;
        if (withLargerSize)
            QTest::newRow(qPrintable(window + QStringLiteral(" larger"))) << window << true;
    }
}

QWidget* TestWindowLayout::openChild(const QString& name)
{
    QMdiSubWindow* sub = m_main->openChild(name);
    if (!sub || !QTest::qWaitForWindowExposed(sub))
        return nullptr;
    QCoreApplication::processEvents(); // the layout steps that wait for the event loop
    return sub->widget();
}

QWidget* TestWindowLayout::openWindow(const QString& name, bool larger)
{
    m_main = testsupport::showMainWindow();
    if (!QTest::qWaitForWindowActive(m_main.get()))
        return nullptr;
    if (larger) {
        m_main->resize(m_main->size() + QSize(400, 300));
        QCoreApplication::processEvents();
    }
    if (name != ScoreChart && name != QLatin1String("frmViewExam"))
        return openChild(name);

    QWidget* query = openChild(QStringLiteral("frmViewExam"));
    auto* subjects = query ? query->findChild<QListWidget*>(QStringLiteral("lstSubject")) : nullptr;
    if (!subjects || subjects->count() == 0)
        return nullptr;
    QTest::mouseClick(subjects->viewport(), Qt::LeftButton, {},
                      subjects->visualItemRect(subjects->item(0)).center());
    if (name != ScoreChart)
        return query;
    auto* bands = query->findChild<QPushButton*>(QStringLiteral("IsBScoreBands"));
    if (!bands)
        return nullptr;
    QTest::mouseClick(bands, Qt::LeftButton);
    QWidget* chart = query->findChild<QWidget*>(ScoreChart);
    if (!chart || !QTest::qWaitForWindowExposed(chart))
        return nullptr;
    QCoreApplication::processEvents();
    return chart;
}

void TestWindowLayout::everyChildWindowIsChecked()
{
    QStringList registered = app::childWindows().names();
    registered.sort();
    QStringList checked = CheckedWindows;
    checked.sort();
    QCOMPARE(registered, checked);
}

void TestWindowLayout::controlsStayInsideTheWindow_data()
{
    addWindowRows(true);
}

void TestWindowLayout::controlsStayInsideTheWindow()
{
    QFETCH(QString, window);
    QFETCH(bool, larger);
    QWidget* form = openWindow(window, larger);
    QVERIFY2(form, qPrintable(window + QStringLiteral(" did not open")));

    QStringList outside;
    // A child window lies in the main window's inner area, or the main window cuts it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        const QRect inner = m_main->mdiArea()->viewport()->rect();
        if (!inner.contains(sub->geometry()))
            outside << QStringLiteral("the window %1 in the inner area %2")
                           .arg(describe(sub->geometry()), describe(inner));
    }
    const QRect bounds = form->rect();
    for (QWidget* control : visibleControls(form)) {
        const QRect place(control->mapTo(form, QPoint(0, 0)), control->size());
        if (!bounds.contains(place))
            outside
                << QStringLiteral("%1 at %2 in %3").arg(describe(control), describe(place), describe(bounds));
    }
    QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("cut off: ") + outside.join(QStringLiteral("; "))));
    QCOMPARE(m_messages->count(), 0);
}

void TestWindowLayout::namesCarryWhatTheUserReads_data()
{
    addWindowRows(false);
}

void TestWindowLayout::namesCarryWhatTheUserReads()
{
    QFETCH(QString, window);
    QWidget* form = openWindow(window, false);
    QVERIFY2(form, qPrintable(window + QStringLiteral(" did not open")));

    QHash<QWidget*, QLabel*> labelOf;
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (label->buddy())
            labelOf.insert(label->buddy(), label);
    }
    QStringList wrong;
    for (QWidget* control : visibleControls(form)) {
        const QString name = shownText(readName(control));
        if (const auto* button = qobject_cast<QAbstractButton*>(control)) {
            const QString caption = shownText(button->text());
            if (!caption.isEmpty() && !name.contains(caption))
                wrong << QStringLiteral("%1 named \"%2\" for its caption \"%3\"")
                             .arg(describe(control), name, caption);
            continue;
        }
        if (!isField(control))
            continue;
        QLabel* label = labelOf.value(control);
        if (!label) {
            wrong << QStringLiteral("%1 has no label").arg(describe(control));
            continue;
        }
        const QString labelText = shownText(label->text());
        if (!labelledBy(control, label))
            wrong << QStringLiteral("%1 not related to its label \"%2\"").arg(describe(control), labelText);
        // A drop-down's own name is what the platforms that read it by name get.
        auto* dropDown = qobject_cast<QComboBox*>(control);
        const QString fieldName = dropDown ? shownText(control->accessibleName()) : name;
        if (!fieldName.contains(labelText))
            wrong << QStringLiteral("%1 named \"%2\" beside its label \"%3\"")
                         .arg(describe(control), fieldName, labelText);
        // The edit field inside a drop-down or an input field takes the focus: a screen reader
        // reads its name.
        QWidget* edit = dropDown ? dropDown->lineEdit() : control->focusProxy();
        if (edit && !shownText(readName(edit)).contains(labelText))
            wrong << QStringLiteral("the edit field of %1 named \"%2\" beside the label \"%3\"")
                         .arg(describe(control), shownText(readName(edit)), labelText);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"

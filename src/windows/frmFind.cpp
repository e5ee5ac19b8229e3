#include "windows/frmFind.h"

#include "app/FormServices.h"
#include "app/InstantStudentSearch.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "app/modIni.h"
#include "controls/DataGrid.h"
#include "controls/FormBuilder.h"
#include "controls/UsrText.h"
#include "store/StoreError.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace app {

namespace {

const std::string StudentTable = "tblStudent";

// The grid's place below the search row; the window gives it the rest of its size.
constexpr int GridLeftTwips = 120;
constexpr int GridTopTwips = 720;

// The setting that remembers the box 即时查找: "1" on, anything else off.
const QString InstantKey = QStringLiteral("InstantFind");

// A recordset with the same columns and no rows: the grid shows only the headings.
std::unique_ptr<store::Recordset> emptyLike(const store::Recordset& students)
{
    store::Table table;
    table.schema = students.schema();
    return std::make_unique<store::Recordset>(std::move(table));
}

} // namespace

frmFind::frmFind(QWidget* parent) : ChildForm(parent)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("学生信息查找"));
    resize(twipsToPixels(12510, 6210));
    buildLayout();
}

frmFind::~frmFind()
{
    // The grid does not own the recordset it shows.
    if (m_grid)
        m_grid->setDataSource(nullptr);
}

void frmFind::buildLayout()
{
    m_text = addInputField(this, QStringLiteral("UsrText1"), QRect(720, 75, 2775, 300));
    m_text->setFont(QFont(QStringLiteral("宋体"), 9));
    m_text->setText(QString());
    addLabel(this, QStringLiteral("lbl"), QStringLiteral("信息"), QRect(120, 195, 0, 0), m_text);
    m_text->setAccessibleName(QStringLiteral("查找信息"));
    m_text->textBox()->setAccessibleName(QStringLiteral("查找信息"));

    // The captions are the names of the columns searched.
    const QString captions[] = {QStringLiteral("学号"), QStringLiteral("名字"), QStringLiteral("年龄")};
    const int lefts[] = {3600, 4320, 5280};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_options[i] = new QRadioButton(captions[i], this);
        m_options[i]->setObjectName(QStringLiteral("OptOp(%1)").arg(i));
        m_options[i]->setGeometry(twipsRect(lefts[i], 120, 855, 255));
        m_options[i]->setAccessibleName(QStringLiteral("按%1查找").arg(captions[i]));
        group->addButton(m_options[i], i);
    }
    m_options[0]->setChecked(true);

    m_find = addButton(this, QStringLiteral("cmdFind"), QStringLiteral("查找"), QRect(6240, 75, 1095, 300));
    m_all = addButton(this, QStringLiteral("cmdAll"), QStringLiteral("全部"), QRect(7560, 75, 1095, 300));
    m_find->setAccessibleName(QStringLiteral("查找"));
    m_all->setAccessibleName(QStringLiteral("显示全部学生"));

    // Off unless the user turned it on in an earlier run.
    m_instant = new QCheckBox(QStringLiteral("即时查找(支持拼音)"), this);
    m_instant->setObjectName(QStringLiteral("chkInstant"));
    m_instant->setGeometry(twipsRect(8760, 90, 2250, 300));
    m_instant->setAccessibleName(QStringLiteral("即时查找(支持拼音)"));
    m_instant->setChecked(ReadIni(InstantKey) == QLatin1String("1"));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dg"));
    m_grid->setAccessibleName(QStringLiteral("查找结果"));
    m_grid->view()->setAccessibleName(QStringLiteral("查找结果"));
    m_grid->setGeometry(twipsRect(GridLeftTwips, GridTopTwips, 11535, 5415));
    m_grid->setAllowUpdate(false); // the window only reads

    connect(m_find, &QPushButton::clicked, this, &frmFind::search);
    connect(m_all, &QPushButton::clicked, this, &frmFind::showAll);
    connect(m_instant, &QCheckBox::toggled, this, &frmFind::instantToggled);
    connect(m_text->textBox(), &QLineEdit::textChanged, this, &frmFind::filterInstantly);
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            filterInstantly();
    });
    connect(m_grid, &DataGrid::HeadClick, this, &frmFind::headingClicked);
}

void frmFind::resizeEvent(QResizeEvent* event)
{
    ChildForm::resizeEvent(event);
    fitGrid();
}

// As far from the window's right and bottom edges as from its left one: the layout's own
// width reaches beyond the main window's inner area, which would hide the grid's vertical
// scroll bar and its last column.
void frmFind::fitGrid()
{
    if (!m_grid)
        return; // still being built
    const int margin = twipsToPixels(GridLeftTwips);
    const int top = twipsToPixels(GridTopTwips);
    m_grid->setGeometry(margin, top, std::max(width() - 2 * margin, 0), std::max(height() - top - margin, 0));
}

bool frmFind::loadForm()
{
    FitChild(this);
    showAll();
    return true;
}

std::unique_ptr<store::Recordset> frmFind::openStudents()
{
    // The rows shown go before the file is read again, so that two copies of a large table are
    // never held at once; a table that cannot be read leaves no stale rows that could pass for
    // a result.
    showStudents(nullptr);
    return openTableOrExplain(StudentTable, {"学号", "名字", "年龄"});
}

void frmFind::showStudents(std::unique_ptr<store::Recordset> students)
{
    m_instantSearch.reset(); // it filters the recordset being replaced
    m_grid->setDataSource(students.get());
    m_students = std::move(students);
}

void frmFind::showAll()
{
    if (std::unique_ptr<store::Recordset> students = openStudents()) {
        showStudents(std::move(students));
        if (m_instant->isChecked())
            startInstantSearch(false);
    }
}

void frmFind::search()
{
    std::unique_ptr<store::Recordset> students = openStudents();
    if (!students)
        return;
    if (m_instant->isChecked()) {
        showStudents(std::move(students));
        startInstantSearch(true);
        return;
    }
    const QString typed = m_text->Text(); // as typed, not trimmed
    const int option = m_options[2]->isChecked() ? 2 : (m_options[1]->isChecked() ? 1 : 0);
    const std::string column = m_options[option]->text().toStdString();
    // The filter takes one value, never an expression: a quote in a name is just a character.
    store::Value value = store::Value::text(typed.toStdString());
    if (option == 2) {
        const std::optional<std::int64_t> age = searchedAge(typed);
        if (!age) {
            showStudents(emptyLike(*students)); // no number, no student
            return;
        }
        value = store::Value::integer(*age);
    }
    try {
        students->setFilter(column, value);
    } catch (const store::StoreError& error) {
        if (error.kind() != store::ErrorKind::BadValue)
            throw;
        showStudents(emptyLike(*students)); // a value the column cannot hold matches no row
        return;
    }
    showStudents(std::move(students));
}

void frmFind::focusSearchText()
{
    m_text->textBox()->setFocus(Qt::ShortcutFocusReason);
}

void frmFind::instantToggled(bool on)
{
    WriteIni(InstantKey, on ? QStringLiteral("1") : QStringLiteral("0"));
    m_nameOrder.reset();
    m_grid->setSortIndicator(-1, Qt::AscendingOrder);
    if (on)
        search(); // the table read afresh and filtered by what the box holds
    else
        showAll(); // back to the window as it opens
}

// The keys of the table just shown, the name order the user chose, and the rows that match the
// search text (or every row).
void frmFind::startInstantSearch(bool filtered)
{
    m_instantSearch = std::make_unique<InstantStudentSearch>(*m_students);
    if (m_nameOrder)
        m_instantSearch->sortByName(m_nameOrder);
    if (filtered)
        filterInstantly();
    else
        m_grid->refresh();
}

void frmFind::filterInstantly()
{
    if (!m_instantSearch)
        return; // the box is off, or the table could not be read
    using Field = InstantStudentSearch::Field;
    const Field field = m_options[1]->isChecked()   ? Field::Name
                        : m_options[2]->isChecked() ? Field::Age
                                                    : Field::Number;
    m_instantSearch->filter(field, m_text->Text());
    m_grid->refresh();
}

void frmFind::headingClicked(int column)
{
    if (!m_instantSearch || m_grid->model()->fieldIndexOf(column) != m_students->fieldIndex("名字"))
        return; // the exact search sorts nothing
    m_nameOrder = m_nameOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_instantSearch->sortByName(m_nameOrder);
    m_grid->refresh();
    m_grid->setSortIndicator(column, *m_nameOrder);
}

} // namespace app

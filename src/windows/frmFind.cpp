#include "windows/frmFind.h"

#include "app/FormServices.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "controls/FormBuilder.h"
#include "controls/UsrText.h"
#include "store/StoreError.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace app {

namespace {

const std::string StudentTable = "tblStudent";

// The whole number an age search text denotes, or none ("1.2.3", "十八", an empty text, 18.5).
std::optional<std::int64_t> ageOf(const QString& text)
{
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(number) || number != std::floor(number) ||
        std::fabs(number) > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

// A recordset with the same columns and no rows: the grid shows only the headings.
std::unique_ptr<store::Recordset> emptyLike(const store::Recordset& students)
{
    store::Table table;
    table.schema = students.table().schema;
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
    m_text->setAccessibleName(QStringLiteral("查找内容"));
    m_text->textBox()->setAccessibleName(QStringLiteral("查找内容"));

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

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dg"));
    m_grid->setAccessibleName(QStringLiteral("查找结果"));
    m_grid->view()->setAccessibleName(QStringLiteral("查找结果"));
    m_grid->setGeometry(twipsRect(120, 720, 11535, 5415));
    m_grid->setAllowUpdate(false); // the window only reads

    connect(m_find, &QPushButton::clicked, this, &frmFind::search);
    connect(m_all, &QPushButton::clicked, this, &frmFind::showAll);
}

bool frmFind::loadForm()
{
    FitChild(this);
    showAll();
    return true;
}

std::unique_ptr<store::Recordset> frmFind::openStudents()
{
    std::unique_ptr<store::Recordset> students = openTableOrExplain(StudentTable, {"学号", "名字", "年龄"});
    if (!students)
        showStudents(nullptr); // no stale rows that could pass for a result
    return students;
}

void frmFind::showStudents(std::unique_ptr<store::Recordset> students)
{
    m_grid->setDataSource(students.get());
    m_students = std::move(students);
}

void frmFind::showAll()
{
    if (std::unique_ptr<store::Recordset> students = openStudents())
        showStudents(std::move(students));
}

void frmFind::search()
{
    std::unique_ptr<store::Recordset> students = openStudents();
    if (!students)
        return;
    const QString typed = m_text->Text(); // as typed, not trimmed
    const int option = m_options[2]->isChecked() ? 2 : (m_options[1]->isChecked() ? 1 : 0);
    const std::string column = m_options[option]->text().toStdString();
    // The filter takes one value, never an expression: a quote in a name is just a character.
    store::Value value = store::Value::text(typed.toStdString());
    if (option == 2) {
        const std::optional<std::int64_t> age = ageOf(typed);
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

} // namespace app

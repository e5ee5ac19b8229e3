/*
 * Builds two printable student lists, a roster and an empty marking sheet, whose lines are made on
 * demand from an index. Each constructor has a StudentRegister choose and order the students, then
 * writes the title and the head count into the spec that the base class received. The roster owns
 * its recordset and reads the cells from it whenever line() is called. The marking sheet copies
 * number and name out instead, so it needs neither recordset once it is built.
 */
#include "reports/RosterReport.h"

#include "reports/SchoolTables.h"
#include "store/Recordset.h"

namespace reports {

namespace {

// Shares of the landscape width: the address takes the most.
struct RosterColumnLook {
    const char* heading;
    double width;
    Qt::Alignment alignment;
};
const RosterColumnLook RosterLook[] = {
    {"学号", 1.3, Qt::AlignLeft},    {"名字", 1.1, Qt::AlignLeft},     {"性别", 0.6, Qt::AlignHCenter},
    {"年龄", 0.6, Qt::AlignHCenter}, {"联系电话", 1.4, Qt::AlignLeft}, {"家庭地址", 2.9, Qt::AlignLeft},
    {"民族", 0.8, Qt::AlignLeft},    {"籍贯", 1.5, Qt::AlignLeft},     {"出生年月日", 1.3, Qt::AlignLeft},
    {"班级", 1.2, Qt::AlignLeft},
};
// Headings pair with tables::RosterColumns by position alone, so a column added or moved there
// needs the same change here. The check covers this table's length, not its order.
static_assert(std::size(RosterLook) == 10);

ReportSpec rosterSpec()
{
    ReportSpec spec;
    spec.orientation = QPageLayout::Landscape;
    for (const RosterColumnLook& look : RosterLook)
        spec.columns.push_back({QString::fromUtf8(look.heading), look.width, look.alignment});
    return spec;
}

ReportSpec blankSheetSpec()
{
    ReportSpec spec;
    spec.columns = {{QStringLiteral("序号"), 0.6, Qt::AlignHCenter},
                    {QStringLiteral("学号"), 1.5, Qt::AlignLeft},
                    {QStringLiteral("姓名"), 1.5, Qt::AlignLeft},
                    {QStringLiteral("分数"), 1.2, Qt::AlignHCenter},
                    {QStringLiteral("备注"), 2.2, Qt::AlignLeft}};
    spec.lineHeightMm = 9; // room to write a score by hand
    return spec;
}

QString countNote(std::size_t students)
{
    return QStringLiteral("共 %1 人").arg(students);
}

} // namespace

// m_students is declared before m_register, so the moved pointer is in place when the register
// reads *m_students. With the declarations swapped, the pointer would be read before it is
// constructed.
RosterReport::RosterReport(std::unique_ptr<store::Recordset> students, const store::Recordset& classes,
                           const std::optional<QString>& classId)
    : Report(rosterSpec()), m_students(std::move(students)), m_register(*m_students, classes)
{
    // Field indexes are looked up once and kept by printed position. ClassID stands last of the
    // ten names, so m_classColumn becomes 9.
    for (const std::string& column : tables::RosterColumns) {
        if (column == tables::ClassId)
            m_classColumn = int(m_columns.size());
        m_columns.push_back(m_students->fieldIndex(column));
    }
    m_order = m_register.inNumberOrder(classId);
    editSpec().title = QStringLiteral("学生名册 - ") +
                       (classId ? m_register.className(*classId) : QStringLiteral("全部班级"));
    editSpec().notes = {countNote(m_order.size())};
}

// Defined here because deleting the recordset needs its complete type, which the header only
// forward-declares.
RosterReport::~RosterReport() = default;

// The index must lie in 0 to lineCount() - 1; it is not checked. It leads through m_order to a
// Student, and that student's row leads back into the recordset, so the row numbers taken at
// construction must still hold.
ReportLine RosterReport::line(int index) const
{
    const Student& student = m_register.students()[std::size_t(m_order[std::size_t(index)])];
    ReportLine line;
    for (int c = 0; c < int(m_columns.size()); ++c)
        line.cells << (c == m_classColumn
                           ? m_register.className(student.classId)
                           : printedValue(*m_students, student.row, m_columns[std::size_t(c)]));
    return line;
}

BlankSheetReport::BlankSheetReport(const store::Recordset& students, const store::Recordset& classes,
                                   const QString& classId, const QString& subject)
    : Report(blankSheetSpec())
{
    // The register ends with this constructor, hence the copied entries.
    const StudentRegister school(students, classes);
    for (const int index : school.inNumberOrder(classId)) {
        const Student& student = school.students()[std::size_t(index)];
        m_students.push_back({student.number, student.name});
    }
    editSpec().title = QStringLiteral("空白登分表 - %1 - %2").arg(school.className(classId), subject);
    editSpec().notes = {countNote(m_students.size())};
}

ReportLine BlankSheetReport::line(int index) const
{
    const Entry& entry = m_students[std::size_t(index)];
    return {LineKind::Cells, {QString::number(index + 1), entry.number, entry.name, QString(), QString()}};
}

} // namespace reports

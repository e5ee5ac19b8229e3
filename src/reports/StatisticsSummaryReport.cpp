/*
 * Tallies score rows by subject and class, then lays the tallies out as the lines of one table.
 * The constructor does all the counting: it indexes the classes and subjects, makes a single pass
 * over the score rows and places each through StudentRegister::match(), then flattens the groups
 * into m_rows. After that line() only formats a stored row, so the recordsets are no longer
 * needed. Positions in the class and subject lists double as indexes into the tallies, so those
 * lists must not be reordered during the count.
 */
#include "reports/StatisticsSummaryReport.h"

#include "reports/StudentRegister.h"
#include "store/Value.h"

#include <QHash>

namespace reports {

namespace {

ReportSpec summarySpec()
{
    ReportSpec spec;
    spec.title = QStringLiteral("成绩统计表");
    spec.columns = {
        {QStringLiteral("科目"), 1.4, Qt::AlignLeft},    {QStringLiteral("班级"), 1.6, Qt::AlignLeft},
        {QStringLiteral("人数"), 0.8, Qt::AlignRight},   {QStringLiteral("平均分"), 1.0, Qt::AlignRight},
        {QStringLiteral("最高分"), 1.0, Qt::AlignRight}, {QStringLiteral("最低分"), 1.0, Qt::AlignRight},
        {QStringLiteral("及格率"), 1.0, Qt::AlignRight}, {QStringLiteral("优秀率"), 1.0, Qt::AlignRight},
        {QStringLiteral("缺考"), 0.8, Qt::AlignRight}};
    return spec;
}

// Where a score row is counted besides the school.
struct Groups {
    // One tally per entry of the constructor's classList, at the same position.
    std::vector<app::ScoreStatistics> classes; // in tblClass's order
    app::ScoreStatistics unassigned;
    int sharedNames = 0;
    int unregistered = 0;
    app::ScoreStatistics school;
};

// A row without a score only raises missing and never reaches add(), so an absence does not enter
// the figures as a zero.
void count(app::ScoreStatistics& figures, const std::optional<double>& score,
           const app::ScoreThresholds& thresholds, const app::ScoreBands& bands)
{
    if (score)
        figures.add(*score, thresholds, bands);
    else
        ++figures.missing;
}

QString number(double value)
{
    return QString::fromStdString(store::shortestDecimal(value));
}

} // namespace

StatisticsSummaryReport::StatisticsSummaryReport(const store::Recordset& students,
                                                 const store::Recordset& classes,
                                                 const store::Recordset& subjects,
                                                 const store::Recordset& scores,
                                                 const app::ScoreThresholds& thresholds)
    : Report(summarySpec())
{
    // classList holds pointers into this register, so it must outlive them. The names are copied
    // into m_rows before it goes.
    const StudentRegister school(students, classes);
    // Classes by id, each id once, in file order.
    std::vector<const SchoolClass*> classList;
    QHash<QString, int> classIndex;
    // With ids 3, 5, 3 the list gets two entries, at 0 and 1, and the third class is passed over.
    // Its students carry the same id and are counted under the first, whose name className() gives
    // as well.
    for (const SchoolClass& schoolClass : school.classes()) {
        if (classIndex.contains(schoolClass.id))
            continue;
        classIndex.insert(schoolClass.id, int(classList.size()));
        classList.push_back(&schoolClass);
    }

    const QStringList subjectList = subjectNames(subjects);
    QHash<QString, int> subjectIndex;
    for (int s = 0; s < subjectList.size(); ++s)
        subjectIndex.insert(subjectList[s], s);
    std::vector<Groups> groups(std::size_t(subjectList.size()));
    // Sized up front, so a class without a score in the subject still gets its row.
    for (Groups& subject : groups)
        subject.classes.resize(classList.size());

    const app::ScoreBands bands(thresholds);
    for (const ScoreEntry& row : readScoreEntries(scores)) {
        const auto subject = subjectIndex.constFind(row.subject);
        // A subject that tblSubject does not list has no group, so its rows are left out of the
        // whole table.
        if (subject == subjectIndex.constEnd())
            continue;
        Groups& into = groups[std::size_t(subject.value())];
        // Counted before the student is looked up, so rows that match no single student still
        // reach the school's figures. With 30 rows placed in classes, 2 shared and 1 unregistered,
        // the school's tally covers 33.
        count(into.school, row.score, thresholds, bands);
        // match() sets this only for Found; the other cases must not use it as an index.
        int student = -1;
        switch (school.match(row.number, row.student, &student)) {
        case StudentRegister::Match::Shared:
            ++into.sharedNames;
            break;
        case StudentRegister::Match::Unregistered:
            ++into.unregistered;
            break;
        case StudentRegister::Match::Found: {
            const auto schoolClass = classIndex.constFind(school.students()[std::size_t(student)].classId);
            count(schoolClass == classIndex.constEnd() ? into.unassigned
                                                       : into.classes[std::size_t(schoolClass.value())],
                  row.score, thresholds, bands);
            break;
        }
        }
    }

    for (int s = 0; s < subjectList.size(); ++s) {
        const Groups& subject = groups[std::size_t(s)];
        const QString& name = subjectList[s];
        for (std::size_t c = 0; c < classList.size(); ++c)
            m_rows.push_back({name, classList[c]->name, subject.classes[c]});
        // Both counts are tested, so the row also appears when these students have nothing but
        // missing scores.
        if (subject.unassigned.scored + subject.unassigned.missing > 0)
            m_rows.push_back({name, QStringLiteral("未分班"), subject.unassigned});
        if (subject.sharedNames > 0)
            m_rows.push_back({name, QStringLiteral("重名 %1").arg(subject.sharedNames), std::nullopt});
        if (subject.unregistered > 0)
            m_rows.push_back({name, QStringLiteral("未登记 %1").arg(subject.unregistered), std::nullopt});
        m_rows.push_back({name, QStringLiteral("全校"), subject.school});
    }
    editSpec().notes = {
        QStringLiteral("及格分 %1  优秀分 %2").arg(number(thresholds.pass), number(thresholds.excellent))};
}

ReportLine StatisticsSummaryReport::line(int index) const
{
    const Row& row = m_rows[std::size_t(index)];
    ReportLine line{LineKind::Cells, {row.subject, row.group}};
    if (!row.figures) {
        // Subject and group fill cells 0 and 1; seven blanks complete the nine columns.
        for (int c = 2; c < 9; ++c)
            line.cells << QString();
        return line;
    }
    const app::ScoreStatistics& figures = *row.figures;
    line.cells << QString::number(figures.scored);
    // Without a scored row there is no average, extreme or rate to print. Five blanks stand in for
    // them, so that the missing count still lands in the ninth column.
    if (figures.scored > 0)
        line.cells << app::oneDecimal(figures.average()) << number(figures.highest) << number(figures.lowest)
                   << app::oneDecimal(figures.passPercent()) + QLatin1Char('%')
                   << app::oneDecimal(figures.excellentPercent()) + QLatin1Char('%');
    else
        line.cells << QString() << QString() << QString() << QString() << QString();
    line.cells << QString::number(figures.missing);
    return line;
}

} // namespace reports

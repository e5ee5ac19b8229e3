/*
 * Builds the report cards of one class and serves them as equal blocks of lines. The constructor
 * makes one card per student, spreads the score rows over them, then fills in totals, averages and
 * ranks. line() keeps no text of its own: it divides the index by the lines per card to find the
 * card, and the remainder says which part of it to format. That works only while linesPerCard()
 * and line() agree on the layout.
 */
#include "reports/ReportCards.h"

#include "app/ScoreStatistics.h"
#include "reports/Ranking.h"
#include "reports/StudentRegister.h"
#include "store/Value.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

namespace reports {

namespace {

// Rounds up: 8 subjects at 6 to a line need (8 + 5) / 6 = 2 lines, and no subjects need none.
int subjectLines(int subjects)
{
    const int perLine = ReportCards::subjectsPerLine(subjects);
    return (subjects + perLine - 1) / perLine;
}

// The student's line, a heading and a score line per line of subjects, the totals' heading and
// line, the note, and a gap before the next card.
int linesPerCard(int subjects)
{
    // With 8 subjects this is 1 + 4 + 2 + 1 + 1 = 9 lines.
    return 1 + 2 * subjectLines(subjects) + 2 + 1 + 1;
}

ReportSpec cardSpec(int subjects, int cardsPerPage)
{
    ReportSpec spec;
    for (int c = 0; c < ReportCards::subjectsPerLine(subjects); ++c)
        spec.columns.push_back({QString(), 1, Qt::AlignHCenter});
    spec.headingsOnEveryPage = false;
    spec.linesPerGroup = linesPerCard(subjects);
    spec.groupsPerPage = cardsPerPage;
    return spec;
}

// Sums of scores given to a tenth or a half print as written, not with a binary tail.
QString figureText(double value)
{
    // Rounds to two decimals first: 0.1 + 0.2 is held as 0.30000000000000004 and becomes 0.3.
    return QString::fromStdString(store::shortestDecimal(std::round(value * 100) / 100));
}

} // namespace

int ReportCards::subjectsPerLine(int subjects)
{
    // At least three, because the totals' line fills three columns of the same table.
    return std::clamp(subjects, 3, 6);
}

// The base class needs the subject count before m_subjects exists, so subjectNames() is read
// twice. Title and notes depend on the class and its members and are set at the end.
ReportCards::ReportCards(const store::Recordset& students, const store::Recordset& classes,
                         const store::Recordset& subjects, const store::Recordset& scores,
                         const QString& classId, int cardsPerPage)
    : Report(cardSpec(int(subjectNames(subjects).size()), cardsPerPage)), m_subjects(subjectNames(subjects))
{
    const StudentRegister school(students, classes);
    const std::vector<int> members = school.inNumberOrder(classId);
    // Maps a student's index in the register to the index of the card. A student of another class
    // is not in it, which is how the loop below drops their rows.
    QHash<int, int> cardOfStudent;
    for (const int student : members) {
        cardOfStudent.insert(student, int(m_cards.size()));
        const Student& entry = school.students()[std::size_t(student)];
        Card card{entry.number, entry.name, school.className(classId), {}, {}, {}, 0, 0};
        // One empty entry per subject, so that a score can be stored by subject index and a
        // subject without a row prints empty.
        for (int s = 0; s < m_subjects.size(); ++s)
            card.scores << QString();
        m_cards.push_back(std::move(card));
    }

    // The first row of a student and subject counts, as the score entry window keeps one.
    std::vector<std::vector<bool>> seen(m_cards.size(),
                                        std::vector<bool>(std::size_t(m_subjects.size()), false));
    std::vector<double> totals(m_cards.size(), 0);
    std::vector<int> scored(m_cards.size(), 0);
    QHash<QString, int> sharedRowsByName;
    for (const ScoreEntry& row : readScoreEntries(scores)) {
        int student = -1;
        const StudentRegister::Match match = school.match(row.number, row.student, &student);
        // Such a row cannot be tied to one student, so it is only counted, and each card bearing
        // that name shows the count in its note.
        if (match == StudentRegister::Match::Shared && row.number.isEmpty())
            ++sharedRowsByName[row.student];
        if (match != StudentRegister::Match::Found || !cardOfStudent.contains(student))
            continue;
        const int subject = int(m_subjects.indexOf(row.subject));
        const int card = cardOfStudent.value(student);
        // Rows for a subject that is not listed are skipped, so they do not enter the total
        // either.
        if (subject < 0 || seen[std::size_t(card)][std::size_t(subject)])
            continue;
        // Set even when the row has no score: a later row with one does not replace 缺考.
        seen[std::size_t(card)][std::size_t(subject)] = true;
        m_cards[std::size_t(card)].scores[subject] =
            row.score ? figureText(*row.score) : QStringLiteral("缺考");
        if (row.score) {
            totals[std::size_t(card)] += *row.score;
            ++scored[std::size_t(card)];
        }
    }

    std::vector<std::optional<double>> rankedTotals(m_cards.size());
    for (std::size_t card = 0; card < m_cards.size(); ++card) {
        Card& entry = m_cards[card];
        entry.sharedNameRows = sharedRowsByName.value(entry.name);
        // Without any score the total stays unset, so the card gets rank 0 and there is no
        // division by zero.
        if (scored[card] == 0)
            continue;
        rankedTotals[card] = totals[card];
        entry.total = figureText(totals[card]);
        // Divides by the subjects that have a score: 80 and 70 beside one 缺考 average 75, not 50.
        entry.average = app::oneDecimal(totals[card] / scored[card]);
    }
    const std::vector<int> ranks = competitionRanks(rankedTotals);
    for (std::size_t card = 0; card < m_cards.size(); ++card)
        m_cards[card].rank = ranks[card];

    editSpec().title = QStringLiteral("学生成绩单 - ") + school.className(classId);
    editSpec().notes = {QStringLiteral("共 %1 人").arg(m_cards.size())};
}

ReportLine ReportCards::line(int index) const
{
    // With 8 subjects a card has 9 lines, so index 13 is part 4 of card 1.
    const int perCard = spec().linesPerGroup;
    const Card& card = m_cards[std::size_t(index / perCard)];
    const int part = index % perCard;
    const int subjectRows = subjectLines(int(m_subjects.size()));
    const int perLine = subjectsPerLine(int(m_subjects.size()));
    if (part == 0)
        return {
            LineKind::Text,
            {QStringLiteral("姓名 %1    学号 %2    班级 %3").arg(card.name, card.number, card.className)}};
    if (part <= 2 * subjectRows) {
        // Odd parts are subject headings and even parts their scores. For 8 subjects, part 4 gives
        // first = 3 / 2 * 6 = 6, the scores from the seventh on; mid() returns just the two that
        // are left.
        const int first = (part - 1) / 2 * perLine;
        const QStringList& source = (part - 1) % 2 == 0 ? m_subjects : card.scores;
        return {(part - 1) % 2 == 0 ? LineKind::Headings : LineKind::Cells, source.mid(first, perLine)};
    }
    // Counts on from the last score line: 1 is the totals' heading, 2 the totals, 3 the note, 4
    // the gap.
    const int rest = part - 2 * subjectRows;
    if (rest == 1)
        return {LineKind::Headings,
                {QStringLiteral("总分"), QStringLiteral("平均分"), QStringLiteral("班级名次")}};
    if (rest == 2)
        return {LineKind::Cells,
                {card.total, card.average, card.rank > 0 ? QString::number(card.rank) : QString()}};
    if (rest == 3)
        return {LineKind::Text,
                {card.sharedNameRows > 0
                     ? QStringLiteral("备注: 重名 %1 条成绩没有学号,不知是哪位同名学生的,未计入")
                           .arg(card.sharedNameRows)
                     : QStringLiteral("备注:")}};
    return {LineKind::Gap, {}};
}

} // namespace reports

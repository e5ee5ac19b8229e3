#pragma once

// One class's report cards: for each student in 学号 order every subject's score, the total
// and the average over the subjects with a score, and the rank in the class by total (equal
// totals share a rank). A card is a group of lines that stays on one page; a page holds one
// card, or as many as asked for and fit.

#include "reports/Report.h"

#include <vector>

namespace store {
class Recordset;
}

namespace reports {

class ReportCards : public Report {
public:
    // The subjects side by side on a card line: up to six, and room for the three totals.
    static int subjectsPerLine(int subjects);

    struct Card {
        QString number;
        QString name;
        QString className;
        QStringList scores; // per subject: the score, "缺考" for a row without one, empty without a row
        QString total;      // empty without any score
        QString average;
        int rank = 0;           // 0: no score, no rank
        int sharedNameRows = 0; // rows under the student's name that no 学号 ties to them
    };

    // `cardsPerPage` 0 puts as many on a page as fit.
    ReportCards(const store::Recordset& students, const store::Recordset& classes,
                const store::Recordset& subjects, const store::Recordset& scores, const QString& classId,
                int cardsPerPage);

    const QStringList& subjects() const { return m_subjects; }
    const std::vector<Card>& cards() const { return m_cards; }

    int lineCount() const override { return int(m_cards.size()) * spec().linesPerGroup; }
    ReportLine line(int index) const override;

private:
    QStringList m_subjects;
    std::vector<Card> m_cards;
};

} // namespace reports

#include "app/ScoreCorrections.h"

#include "app/ExamTable.h"
#include "app/FormServices.h"
#include "app/ScoreChanges.h"
#include "app/TableAccess.h"
#include "store/Recordset.h"
#include "store/StoreError.h"

#include <memory>
#include <utility>

namespace app {

namespace {

// The row that the step is about: the correction's id and owner. Rows are found afresh in the
// file, since other runs may have added or removed rows before it.
int rowOf(const store::Recordset& scores, const ScoreCorrection& correction)
{
    const int id = scores.fieldIndex(examtable::Id);
    for (int row = 0; row < scores.recordCount(); ++row) {
        if (scores.valueAt(row, id) == correction.scoreId &&
            store::scoreOwnerAt(scores, row) == correction.owner)
            return row;
    }
    return -1;
}

// Sets the score of the correction's row from `expected` (what this run left there) to
// `target`, as a save of its own. `step` names the step in a refusal ("撤销", "重做").
std::optional<int> replay(const ScoreCorrection& correction, const std::string& expected,
                          const std::string& target, const QString& step)
{
    std::unique_ptr<store::Recordset> scores = openExamTable();
    if (!scores)
        return std::nullopt;
    const QString owner = ownerText(correction.owner);
    const int row = rowOf(*scores, correction);
    if (row < 0) {
        ShowMsg(QStringLiteral("无法%1:%2 的成绩记录已不存在。").arg(step, owner), MsgInformation);
        return std::nullopt;
    }
    // The score is compared first: a change made since by anyone else is never undone unseen.
    const std::optional<std::string> current = store::scoreTextAt(*scores, row);
    if (current != expected) {
        const QString now = current ? QString::fromStdString(*current) : QStringLiteral("空");
        ShowMsg(QStringLiteral("无法%1:%2 的成绩此后已被改为 %3,不是本次修改后的 %4。")
                    .arg(step, owner, now, QString::fromStdString(expected)),
                MsgInformation);
        return std::nullopt;
    }
    try {
        scores->setValueAt(row, scores->fieldIndex(examtable::Score), store::Value::text(target));
    } catch (const store::StoreError& error) {
        ShowMsg(tableProblemMessage(examtable::Table, error), MsgInformation);
        return std::nullopt;
    }
    if (!saveScoresOrExplain(*scores))
        return std::nullopt;
    return row; // a fresh recordset shows every row in file order
}

} // namespace

void ScoreCorrections::corrected(ScoreCorrection correction)
{
    m_undo.push_back(std::move(correction));
    m_redo.clear();
}

std::optional<int> ScoreCorrections::undo()
{
    if (m_undo.empty())
        return std::nullopt;
    const ScoreCorrection& newest = m_undo.back();
    const std::optional<int> row = replay(newest, newest.after, newest.before, QStringLiteral("撤销"));
    if (row) {
        m_redo.push_back(std::move(m_undo.back()));
        m_undo.pop_back();
    }
    return row;
}

std::optional<int> ScoreCorrections::redo()
{
    if (m_redo.empty())
        return std::nullopt;
    const ScoreCorrection& newest = m_redo.back();
    const std::optional<int> row = replay(newest, newest.before, newest.after, QStringLiteral("重做"));
    if (row) {
        m_undo.push_back(std::move(m_redo.back()));
        m_redo.pop_back();
    }
    return row;
}

void ScoreCorrections::clear()
{
    m_undo.clear();
    m_redo.clear();
}

ScoreCorrections& correctionsOfThisRun()
{
    static ScoreCorrections corrections;
    return corrections;
}

} // namespace app

// The import of scores into tblExam (ImportPlan.h), from either shape of sheet: long, a row per
// score (学生 or 姓名, 科目, 分数), or wide, the way teachers keep marks (姓名 and one column per
// subject, each headed by the subject's name). An empty cell is no score, never 0. A student is
// found by 学号 where the row has one, else by name; a name that several students share finds
// none of them. A score already stored for the student and subject is skipped, or replaced
// when the clerk chose to; the save records what changed in the trail.

#include "app/ImportKindPlanner.h"

#include "app/DigitsOnly.h"
#include "app/ImportTables.h"
#include "app/ReferenceRules.h"
#include "app/ScoreRules.h"
#include "app/StudentRules.h"
#include "app/TableMessages.h"
#include "store/FieldText.h"
#include "store/StoreError.h"
#include "store/SubjectLocks.h"

#include <unordered_map>
#include <unordered_set>

namespace app {

namespace examtable = store::examtable;

namespace {

// A student of tblStudent as the field texts that sheet cells are compared with; copied out
// because the table read in start() is gone once it returns.
struct Student {
    std::string name;
    std::string number; // "" for a student without one
};

// One score of the file: a cell of a long sheet's 分数 column, or of a wide sheet's subject
// column.
struct ScoreCell {
    QString number;
    QString name;
    QString subject;
    QString score;
};

// A subject column of a wide sheet.
struct SubjectColumn {
    int column;
    QString subject;
};

// Turns sheet rows into changes of a tblExam copy held in the plan. start() loads the students,
// subjects, locks and scores and must have returned true before planRow(). Each score goes through
// planScore(): check() decides its status without touching the table, then add() or update()
// applies it. finish() hands over the subject list if it grew.
class ScorePlanner : public KindPlanner {
public:
    ScorePlanner(ImportPlan& plan, const ColumnMap& columns) : m_plan(plan), m_columns(columns) {}

    // Fills the lookups that check() uses. Each failure leaves its reason in m_plan.refusal and
    // returns false, before any sheet row is planned.
    bool start()
    {
        std::optional<store::Table> students =
            readProgramTable("tblStudent", {"学号", "名字"}, m_plan.refusal);
        if (!students)
            return false;
        std::optional<store::Table> subjects =
            readProgramTable(subjectNames().table, {"id", subjectNames().nameColumn}, m_plan.refusal);
        if (!subjects)
            return false;
        std::optional<store::Table> scores = readProgramTable(
            examtable::Table, {examtable::Id, examtable::Subject, examtable::Student, examtable::Score},
            m_plan.refusal);
        if (!scores)
            return false;
        try {
            // Locks are taken once for the whole plan; a subject locked later is not noticed here.
            for (const store::SubjectLock& lock : store::subjectLocks(*store::openLockTable()))
                m_locked.insert(lock.subject);
            m_nextId = firstNewId(*scores);
            m_nextSubjectId = firstNewId(*subjects);
        } catch (const store::StoreError& error) {
            m_plan.refusal = tableProblemMessage(
                error.file().find(store::locktable::Table) != std::string::npos ? store::locktable::Table
                                                                                : examtable::Table,
                error);
            return false;
        }
        indexStudents(*students);
        m_subjects = std::move(*subjects);
        // Counted before makeSubject() appends: with 6 subjects read, a new one lands at index 6,
        // and readRows tells old from new.
        m_subjectsRead = m_subjects.rows.size();
        m_subjectColumn = columnIndex(m_subjects, subjectNames().nameColumn);
        for (const store::Row& row : m_subjects.rows) {
            const store::Column& column = m_subjects.schema.columns[std::size_t(m_subjectColumn)];
            if (std::optional<std::string> name =
                    listedName(column, row.values[std::size_t(m_subjectColumn)]))
                m_knownSubjects.insert(std::move(*name));
        }
        // The copy has to be taken before the next line moves the table away and
        // withStudentNumberColumn() works on it; it stays free of the import's changes.
        m_plan.scoresAsRead = *scores;
        m_plan.target = PlannedTable{examtable::Table, withStudentNumberColumn(std::move(*scores)), false};
        m_plan.target.readRows = m_plan.target.rows.rows.size();
        // Built from the table now in the plan, so the rows it finds are positions in
        // m_plan.target.rows.
        m_index = std::make_unique<ScoreRowIndex>(m_plan.target.rows);
        const store::Table& target = m_plan.target.rows;
        m_idColumn = columnIndex(target, examtable::Id);
        // The same order as the values planScore() puts into shownValues: number, student,
        // subject, score. Change both together.
        for (const std::string* name :
             {&examtable::StudentNumber, &examtable::Student, &examtable::Subject, &examtable::Score}) {
            m_plan.shownColumns.push_back(columnIndex(target, *name));
            m_plan.shownHeaders << QString::fromStdString(*name);
        }
        return findSubjectColumns();
    }

    void planRow(int sheetRow, const std::vector<spreadsheet::Cell>& cells) override
    {
        ScoreCell score;
        score.number = text(cells, m_columns.column(ImportField::Number));
        score.name = text(cells, m_columns.column(ImportField::Name));
        // A subject column makes the sheet long: one score per row. Otherwise the row gives one
        // score per subject column, all with the same number, name and sheet row; with 数学 and 语文
        // columns, planScore() runs twice.
        if (m_columns.has(ImportField::Subject)) {
            score.subject = text(cells, m_columns.column(ImportField::Subject));
            score.score = text(cells, m_columns.column(ImportField::Score));
            planScore(sheetRow, score, true);
            return;
        }
        for (const SubjectColumn& subject : m_subjectColumns) {
            score.subject = subject.subject;
            score.score = text(cells, subject.column);
            planScore(sheetRow, score, false);
        }
    }

    void finish() override
    {
        // The subject list is part of the plan only when a subject was made. m_subjects is moved
        // out, so no row can be planned afterwards.
        if (!m_plan.createdNames.isEmpty()) {
            m_plan.reference = PlannedTable{subjectNames().table, std::move(m_subjects), true};
            m_plan.reference->readRows = m_subjectsRead;
        }
    }

private:
    static QString text(const std::vector<spreadsheet::Cell>& cells, int column)
    {
        // A negative column and a row that ends early both read as empty text, which the callers
        // treat as not given.
        return column >= 0 && std::size_t(column) < cells.size() ? cellText(cells[std::size_t(column)])
                                                                 : QString();
    }

    void indexStudents(const store::Table& students)
    {
        const int numberColumn = columnIndex(students, "学号");
        const int nameColumn = columnIndex(students, "名字");
        for (const store::Row& row : students.rows) {
            const store::Value& name = row.values[std::size_t(nameColumn)];
            // Without a name there is nothing to store as a score's student, so the row is left
            // out of both lookups, even when it has a number.
            if (name.isNull())
                continue;
            Student student{store::fieldText(students.schema.columns[std::size_t(nameColumn)], name),
                            store::fieldText(students.schema.columns[std::size_t(numberColumn)],
                                             row.values[std::size_t(numberColumn)])};
            // emplace keeps the first student of a repeated number, while m_byName collects every
            // namesake so that findStudent() can see the name is ambiguous.
            if (!student.number.empty())
                m_byNumber.emplace(student.number, student);
            m_byName[student.name].push_back(student);
        }
    }

    // A wide sheet's subjects: the headers that name a subject of the list, or any header the
    // import does not otherwise know when the clerk chose to make missing subjects.
    bool findSubjectColumns()
    {
        if (m_columns.has(ImportField::Subject))
            return true;
        std::unordered_set<std::string> taken;
        for (const SheetColumn& column : m_columns.others) {
            const std::string subject = column.header.toStdString();
            const bool known = m_knownSubjects.count(subject) != 0;
            // insert() runs only for an accepted header, and a repeated one fails it. Headers 数学,
            // 数学, 备注 with only 数学 known give one subject column and two ignored ones; with
            // createMissing set, 备注 becomes a subject too.
            if ((known || m_plan.options.createMissing) && taken.insert(subject).second)
                m_subjectColumns.push_back({column.column, column.header});
            else
                m_plan.ignoredColumns << column.header;
        }
        if (m_subjectColumns.empty()) {
            m_plan.refusal = QStringLiteral(
                "表头中没有科目列: 没有一列的表头是已有的科目,也没有“科目”列,没有导入任何数据。");
            return false;
        }
        return true;
    }

    // Plans a single score. A long sheet's empty score goes on to check(), which reports it as
    // skipped.
    void planScore(int sheetRow, const ScoreCell& score, bool longSheet)
    {
        // An empty cell is no score: a wide sheet's is no row at all.
        if (score.score.isEmpty() && !longSheet)
            return;
        PreviewRow preview;
        preview.sheetRow = sheetRow + 1;
        Student student;
        store::Value value;
        preview.status = check(score, sheetRow + 1, student, value, preview.reason);
        // Only add() and update() give a tableRow, so tableRow >= 0 below stands for a score that
        // takes effect.
        if (preview.status == ImportStatus::Added)
            preview.tableRow = add(score, student, std::move(value));
        else if (preview.status == ImportStatus::Updated)
            preview.tableRow = update(std::move(value));
        // Has to come before makeSubject(), which makes the subject known; only the first score of
        // a new subject gets this note.
        if (preview.tableRow >= 0 && m_knownSubjects.count(score.subject.toStdString()) == 0)
            preview.reason = QStringLiteral("新建科目“%1”").arg(score.subject);
        if (preview.tableRow >= 0) {
            // A subject is made only for a score that was accepted, so refused rows leave no empty
            // subjects behind.
            makeSubject(score.subject);
        } else {
            preview.shownRow = int(m_plan.shownValues.size());
            m_plan.shownValues.push_back({score.number, score.name, score.subject, score.score});
        }
        m_plan.count(preview.status);
        m_plan.rows.push_back(std::move(preview));
    }

    // The score entry's checks in its order (the score, the student, a score already
    // recorded, what the columns hold), with the import's among them; the first that fails
    // decides.
    ImportStatus check(const ScoreCell& score, int sheetRow, Student& student, store::Value& value,
                       QString& reason)
    {
        if (score.score.isEmpty()) {
            reason = QStringLiteral("没有成绩");
            return ImportStatus::Skipped;
        }
        if (!findStudent(score, student, reason))
            return ImportStatus::Error;
        if (score.subject.isEmpty()) {
            reason = QStringLiteral("%1(科目)").arg(requiredFieldMessage());
            return ImportStatus::Error;
        }
        const std::string subject = score.subject.toStdString();
        if (m_knownSubjects.count(subject) == 0 && !m_plan.options.createMissing) {
            reason = QStringLiteral("科目“%1”不存在").arg(score.subject);
            return ImportStatus::Error;
        }
        // The key uses the student found, not the cells, so a row with number 2026001 and one with
        // only that student's name collide. # and @ keep a number apart from an equal name: 数学
        // gives 数学\x1f#2026001 or 数学\x1f@张伟.
        const std::string owner =
            subject + '\x1f' + (student.number.empty() ? "@" + student.name : "#" + student.number);
        // The key is entered before the remaining checks, so a later row for the same student and
        // subject is an error even when the first one ends up skipped or refused.
        if (const auto [seen, first] = m_seen.emplace(owner, sheetRow); !first) {
            reason = QStringLiteral("该学生的%1成绩与文件第 %2 行重复").arg(score.subject).arg(seen->second);
            return ImportStatus::Error;
        }
        // Kept in a member because update() writes to this row; it holds only until the next
        // check().
        m_found = m_index->find(student.name, student.number, subject);
        if (m_found >= 0 && !m_plan.options.update) {
            reason = alreadyRecordedMessage();
            return ImportStatus::Skipped;
        }
        if (!convert(score, student, value, reason))
            return ImportStatus::Error;
        // An equal score is skipped, so it does not mark the table as changed and is no error even
        // for a locked subject.
        if (m_found >= 0 &&
            m_plan.target.rows.rows[std::size_t(m_found)].values[std::size_t(column(examtable::Score))] ==
                value) {
            reason = QStringLiteral("成绩与已录入的相同");
            return ImportStatus::Skipped;
        }
        // Only a row that changes a score meets the lock.
        if (m_locked.count(subject) != 0) {
            reason = scoreLockedMessage();
            return ImportStatus::Error;
        }
        return m_found < 0 ? ImportStatus::Added : ImportStatus::Updated;
    }

    bool findStudent(const ScoreCell& score, Student& student, QString& reason) const
    {
        // The number decides when given; a name beside it must agree exactly, so that a mistyped
        // number does not give the score to someone else.
        if (!score.number.isEmpty()) {
            const auto found = m_byNumber.find(score.number.toStdString());
            if (found == m_byNumber.end()) {
                reason = QStringLiteral("学号 %1 的学生不存在").arg(score.number);
                return false;
            }
            if (!score.name.isEmpty() && score.name.toStdString() != found->second.name) {
                reason = QStringLiteral("学号 %1 的学生是“%2”,不是“%3”")
                             .arg(score.number, QString::fromStdString(found->second.name), score.name);
                return false;
            }
            student = found->second;
            return true;
        }
        if (score.name.isEmpty()) {
            reason = QStringLiteral("%1(姓名)").arg(requiredFieldMessage());
            return false;
        }
        const auto found = m_byName.find(score.name.toStdString());
        if (found == m_byName.end()) {
            reason = QStringLiteral("学生“%1”不存在").arg(score.name);
            return false;
        }
        // Picking one of several namesakes would be a guess, so the row is refused and their
        // numbers are listed, as in 2026001、(无学号).
        if (found->second.size() > 1) {
            QStringList numbers;
            for (const Student& namesake : found->second)
                numbers << (namesake.number.empty() ? QStringLiteral("(无学号)")
                                                    : QString::fromStdString(namesake.number));
            reason = QStringLiteral("人员“%1”有重名: 学号 %2,请在文件中写上学号")
                         .arg(score.name, numbers.join(QStringLiteral("、")));
            return false;
        }
        student = found->second.front();
        return true;
    }

    // Every value as its column would hold it, and the score as the digits-only score field
    // would have let it in.
    bool convert(const ScoreCell& score, const Student& student, store::Value& value, QString& reason)
    {
        const QString scoreCaption = QStringLiteral("成绩");
        // The column's own refusal is reported before the digits rule; value is filled here even
        // if a later check fails, and planScore() then leaves it unused.
        if (!convertFor(examtable::Score, scoreCaption, score.score, &value, reason))
            return false;
        if (!holdsOnlyDigits(score.score)) {
            reason = QStringLiteral("%1(%2)").arg(digitsOnlyMessage(), scoreCaption);
            return false;
        }
        // nullptr: these are only tried for fit. && stops at the first refusal, so reason speaks
        // of that one.
        return convertFor(examtable::Subject, QStringLiteral("科目"), score.subject, nullptr, reason) &&
               convertFor(examtable::Student, QStringLiteral("人员"), QString::fromStdString(student.name),
                          nullptr, reason) &&
               convertFor(examtable::StudentNumber, QStringLiteral("学号"),
                          QString::fromStdString(student.number), nullptr, reason);
    }

    // Tries a text against the tblExam column `name`. `value` may be null when only the answer
    // matters; `reason` is set only on refusal.
    bool convertFor(const std::string& name, const QString& caption, const QString& text, store::Value* value,
                    QString& reason) const
    {
        const store::Column& declared = m_plan.target.rows.schema.columns[std::size_t(column(name))];
        try {
            store::Value converted = declared.convertForAssignment(textValue(text));
            if (value)
                *value = std::move(converted);
            return true;
        } catch (const store::StoreError& error) {
            if (error.kind() != store::ErrorKind::BadValue)
                throw;
            reason = refusedValueMessage(caption, text, declared, error);
            return false;
        }
    }

    // A position in tblExam, whereas m_columns.column() gives one in the sheet.
    int column(const std::string& name) const { return columnIndex(m_plan.target.rows, name); }

    // Appends the score and returns its index: after 40 rows read, the first added score returns
    // 40.
    int add(const ScoreCell& score, const Student& student, store::Value value)
    {
        store::Table& table = m_plan.target.rows;
        std::vector<store::Value>& values = appendRow(table);
        values[std::size_t(m_idColumn)] = store::Value::integer(m_nextId++);
        values[std::size_t(column(examtable::Subject))] = textValue(score.subject);
        values[std::size_t(column(examtable::Student))] = store::Value::text(student.name);
        values[std::size_t(column(examtable::Score))] = std::move(value);
        if (!student.number.empty())
            values[std::size_t(column(examtable::StudentNumber))] = store::Value::text(student.number);
        m_plan.target.changed = true;
        return int(table.rows.size()) - 1;
    }

    // Relies on m_found from the check() just made, which returned Updated only with a row found.
    // Only the score field changes; id, student and subject stay.
    int update(store::Value value)
    {
        m_plan.target.rows.rows[std::size_t(m_found)].values[std::size_t(column(examtable::Score))] =
            std::move(value);
        m_plan.target.changed = true;
        return m_found;
    }

    void makeSubject(const QString& subject)
    {
        const std::string name = subject.toStdString();
        // A false second means the subject exists or an earlier score made it, so each new subject
        // gets one row and one id.
        if (!m_knownSubjects.insert(name).second)
            return;
        std::vector<store::Value>& values = appendRow(m_subjects);
        values[std::size_t(columnIndex(m_subjects, "id"))] = store::Value::integer(m_nextSubjectId++);
        values[std::size_t(m_subjectColumn)] =
            m_subjects.schema.columns[std::size_t(m_subjectColumn)].convertForAssignment(
                store::Value::text(name));
        m_plan.createdNames << subject;
    }

    // Both refer to the caller's objects, which must outlive the planner.
    ImportPlan& m_plan;
    const ColumnMap& m_columns;
    std::vector<SubjectColumn> m_subjectColumns;
    std::unordered_map<std::string, Student> m_byNumber;
    std::unordered_map<std::string, std::vector<Student>> m_byName;
    std::unordered_set<std::string> m_knownSubjects;
    std::unordered_set<std::string> m_locked;
    std::unordered_map<std::string, int> m_seen; // subject and student -> the file's row
    store::Table m_subjects;
    std::size_t m_subjectsRead = 0; // the subjects as read; the import's new ones follow
    int m_subjectColumn = -1;
    std::unique_ptr<ScoreRowIndex> m_index;
    int m_idColumn = -1;
    int m_found = -1;
    std::int64_t m_nextId = 1;
    std::int64_t m_nextSubjectId = 1;
};

} // namespace

// Null when start() refuses; plan.refusal then holds the reason.
std::unique_ptr<KindPlanner> scorePlanner(ImportPlan& plan, const ColumnMap& columns)
{
    auto planner = std::make_unique<ScorePlanner>(plan, columns);
    if (!planner->start())
        return nullptr;
    return planner;
}

} // namespace app

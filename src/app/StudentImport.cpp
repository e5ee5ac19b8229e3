// The import of students into tblStudent (ImportPlan.h): each row checked as the student entry
// checks a new student on 保存, then the import's own checks; an unknown class made when the
// clerk chose to.

#include "app/ImportKindPlanner.h"

#include "app/DigitsOnly.h"
#include "app/ImportTables.h"
#include "app/StudentRules.h"
#include "app/TableMessages.h"
#include "import/CellDate.h"
#include "store/StoreError.h"

#include <array>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace app {

namespace {

// The order has to match studentTextFields(): one index is used for this array, the row's texts,
// the field descriptions and the planner's text columns. Reordering one alone would put values
// into the wrong columns.
constexpr ImportField TextFieldColumns[] = {ImportField::Number, ImportField::Name,  ImportField::Sex,
                                            ImportField::Age,    ImportField::Phone, ImportField::Address,
                                            ImportField::Nation, ImportField::Native};
constexpr std::size_t TextFieldCount = std::size(TextFieldColumns);

const std::string StudentTable = "tblStudent";
const std::string ClassTable = "tblClass";
const std::string ClassNameColumn = "班级名称";

const QString BirthCaption = QStringLiteral("出生年月日");
const QString ClassCaption = QStringLiteral("班级");

QString withDetail(const QString& message, const QString& detail)
{
    return detail.isEmpty() ? message : QStringLiteral("%1(%2)").arg(message, detail);
}

// The row being checked: the file's texts by field (the cells' own, or shown for a cell that is
// no text), then the values it would store. It lives while its cells do.
struct StudentRow {
    // Each pointer leads either into a cell or into `shown` of this same object, so a copied or
    // moved StudentRow would still point at the old one.
    std::array<const QString*, TextFieldCount> texts{};
    std::array<QString, TextFieldCount> shown;
    const spreadsheet::Cell* birth = nullptr;
    QString classText;
    // For a class still to be made this stays empty until convert() fills in the id that the class
    // will get.
    std::string classId;
    QString newClass;                 // a class to make for the row (the clerk chose to)
    std::vector<store::Value> stored; // the row as the table would hold it, by the table's columns
};

// Plans the import one sheet row at a time: planRow() reads the cells, check() judges and converts
// them, and add() or update() changes the planned tables. Rows depend on earlier ones, through
// numbers already seen, ids handed out and classes just made, so they have to be passed in file
// order. start() must succeed before the first row, and finish() comes after the last. The plan
// and the column map are held by reference and must outlive the planner.
class StudentPlanner : public KindPlanner {
public:
    StudentPlanner(ImportPlan& plan, const ColumnMap& columns, store::Table classes)
        : m_plan(plan), m_columns(columns), m_classes(std::move(classes)),
          m_classesRead(m_classes.rows.size()), m_lookup(m_classes)
    {
        const store::Table& students = m_plan.target.rows;
        for (const StudentField& field : studentTextFields()) {
            m_textColumns.push_back(columnIndex(students, field.column));
            m_textValues.emplace_back(students.schema.columns[std::size_t(m_textColumns.back())]);
        }
        m_birthColumn = columnIndex(students, "出生年月日");
        m_classColumn = columnIndex(students, "ClassID");
        m_idColumn = columnIndex(students, "id");
        m_classNameColumn = columnIndex(m_classes, ClassNameColumn);
        m_classIdColumn = columnIndex(m_classes, "id");
        // The first text field is the student number, as in TextFieldColumns.
        const int numberColumn = m_textColumns[0];
        for (std::size_t row = 0; row < students.rows.size(); ++row) {
            if (std::optional<std::string> number =
                    comparedText(students.rows[row].values[std::size_t(numberColumn)]))
                m_numbers[*number].storedRows.push_back(int(row));
        }
    }

    // Finds the first free id of both tables. A failure puts a message naming the table concerned
    // into the plan's refusal and returns false, and studentPlanner() then gives no planner.
    bool start()
    {
        for (const auto& [table, rows, next] : {std::tuple(&StudentTable, &m_plan.target.rows, &m_nextId),
                                                std::tuple(&ClassTable, &m_classes, &m_nextClassId)}) {
            try {
                *next = firstNewId(*rows);
            } catch (const store::StoreError& error) {
                m_plan.refusal = tableProblemMessage(*table, error);
                return false;
            }
        }
        return true;
    }

    void planRow(int sheetRow, const std::vector<spreadsheet::Cell>& cells) override
    {
        StudentRow row;
        row.stored.resize(m_plan.target.rows.schema.columns.size());
        read(cells, row);
        PreviewRow preview;
        // The sheet row counts from 0, while previews and messages count from 1, so index 4 is
        // reported as row 5.
        preview.sheetRow = sheetRow + 1;
        QString reason;
        const ImportStatus status = check(row, sheetRow + 1, reason);
        preview.status = status;
        preview.reason = reason;
        if (status == ImportStatus::Added)
            preview.tableRow = add(row);
        else if (status == ImportStatus::Updated)
            preview.tableRow = update(row);
        // A class is announced only for a row that went into the plan; a row that failed keeps its
        // own reason.
        if (preview.tableRow >= 0 && !row.newClass.isEmpty())
            preview.reason = QStringLiteral("新建班级“%1”").arg(row.newClass);
        // A row that changes no table has no table row to show, so its texts are kept in
        // shownValues and found again through shownRow.
        if (preview.tableRow < 0) {
            preview.shownRow = int(m_plan.shownValues.size());
            // Works although add() moves `stored` away, because shownTexts() reads the row's texts
            // and is called just for rows that were not added.
            m_plan.shownValues.push_back(shownTexts(row));
        }
        m_plan.count(status);
        m_plan.rows.push_back(std::move(preview));
    }

    void finish() override
    {
        // The class table joins the plan only if a class was made. It is moved out, so no row can
        // be planned afterwards; readRows marks where the new classes begin.
        if (!m_plan.createdNames.isEmpty()) {
            m_plan.reference = PlannedTable{ClassTable, std::move(m_classes), true};
            m_plan.reference->readRows = m_classesRead;
        }
    }

private:
    const spreadsheet::Cell& cellOf(const std::vector<spreadsheet::Cell>& cells, ImportField field) const
    {
        // Static because read() keeps pointers to the returned cell. An unmapped column and a row
        // shorter than the column's position both give this empty cell.
        static const spreadsheet::Cell Empty;
        const int column = m_columns.column(field);
        return column >= 0 && std::size_t(column) < cells.size() ? cells[std::size_t(column)] : Empty;
    }

    void read(const std::vector<spreadsheet::Cell>& cells, StudentRow& row) const
    {
        for (std::size_t field = 0; field < TextFieldCount; ++field) {
            const spreadsheet::Cell& cell = cellOf(cells, TextFieldColumns[field]);
            if (cell.kind() == spreadsheet::Cell::Kind::Text) {
                // A text cell is pointed at and not copied; other kinds need a text made for them,
                // which `shown` keeps alive.
                row.texts[field] = &cell.text();
            } else {
                row.shown[field] = cellText(cell);
                row.texts[field] = &row.shown[field];
            }
        }
        row.birth = &cellOf(cells, ImportField::Birth);
        // The class name takes precedence over the class id when the file has both columns, and
        // checkClass() makes the same choice. The two must agree, or a name would be looked up as
        // an id.
        row.classText = cellText(cellOf(cells, m_columns.has(ImportField::ClassName) ? ImportField::ClassName
                                                                                     : ImportField::ClassId));
    }

    // The entry window's checks in its order, then the import's; the first that fails decides.
    ImportStatus check(StudentRow& row, int sheetRow, QString& reason)
    {
        const std::vector<StudentField>& fields = studentTextFields();
        // What a digits-only field would not have let in.
        for (std::size_t field = 0; field < TextFieldCount; ++field) {
            if (fields[field].digitsOnly && !holdsOnlyDigits(*row.texts[field])) {
                reason = withDetail(digitsOnlyMessage(), fields[field].caption);
                return ImportStatus::Error;
            }
        }
        for (const StudentField* required : requiredStudentFieldsInCheckOrder()) {
            // The subtraction turns the pointer into a field index, which works only while the
            // required fields point into the vector that studentTextFields() returns.
            if (row.texts[std::size_t(required - fields.data())]->isEmpty()) {
                reason = withDetail(requiredFieldMessage(), required->caption);
                return ImportStatus::Error;
            }
        }
        if (!checkClass(row, reason))
            return ImportStatus::Error;

        // One look-up tells a 学号 that an earlier row of the file has, and one that the table has.
        const QString& number = *row.texts[0];
        // The reference, and the pointer to its storedRows set below, are used before the next row
        // adds to the index.
        NumberUse& use = m_numbers[utf8(number)];
        if (use.fileRow >= 0) {
            reason = QStringLiteral("学号 %1 与文件第 %2 行重复").arg(number).arg(use.fileRow);
            return ImportStatus::Error;
        }
        // The number is claimed before conversion, so a later row with it is reported as a
        // duplicate even if this one is then skipped or refused. A row that failed an earlier
        // check has claimed nothing: if row 3 lacks a name, row 5 may still use its number.
        use.fileRow = sheetRow;
        const bool stored = !use.storedRows.empty();
        if (stored && !m_plan.options.update) {
            reason = duplicateNewNumberMessage(number);
            return ImportStatus::Skipped;
        }
        if (!convert(row, reason))
            return ImportStatus::Error;
        if (stored) {
            // Compared after conversion, because the stored values are in the column's own form
            // and the file's texts may not be.
            if (storedAlready(row, use.storedRows)) {
                reason = QStringLiteral("与库中已有的信息相同");
                return ImportStatus::Skipped;
            }
            // Hands the matching rows to update(), which planRow() calls next for this status.
            m_updating = &use.storedRows;
            return ImportStatus::Updated;
        }
        return ImportStatus::Added;
    }

    // Whether every value the row would store is what the rows with its 学号 hold already.
    bool storedAlready(const StudentRow& row, const std::vector<int>& rows) const
    {
        for (const int tableRow : rows) {
            const std::vector<store::Value>& values = m_plan.target.rows.rows[std::size_t(tableRow)].values;
            for (std::size_t field = 0; field < TextFieldCount; ++field) {
                const std::size_t column = std::size_t(m_textColumns[field]);
                // An empty cell counts as equal, since an update would leave the stored value
                // alone. An empty phone cell beside a stored phone is therefore no difference.
                if (!row.stored[column].isNull() && row.stored[column] != values[column])
                    return false;
            }
            const store::Value& birth = row.stored[std::size_t(m_birthColumn)];
            if ((!birth.isNull() && birth != values[std::size_t(m_birthColumn)]) ||
                row.stored[std::size_t(m_classColumn)] != values[std::size_t(m_classColumn)] ||
                !row.newClass.isEmpty())
                return false;
        }
        return true;
    }

    // Settles the row's class in one of two ways: an existing id in classId, or a name to create
    // in newClass. Nothing is added to the class table here, because the row can still fail a
    // later check.
    bool checkClass(StudentRow& row, QString& reason)
    {
        // The cache is keyed by the exact text of the file, surrounding spaces included, and holds
        // successful look-ups only.
        if (const auto known = m_classIds.constFind(row.classText); known != m_classIds.constEnd()) {
            row.classId = *known;
            return true;
        }
        const std::string typed = row.classText.toStdString();
        if (m_columns.has(ImportField::ClassName)) {
            row.classId = m_lookup.idOf(typed);
            if (!row.classId.empty()) {
                m_classIds.insert(row.classText, row.classId);
                return true;
            }
            const QString name = QString::fromStdString(std::string(withoutSurroundingSpaces(typed)));
            if (m_plan.options.createMissing && !name.isEmpty()) {
                // The new name is not cached. Once makeClass() has added it to m_lookup, the next
                // row with the same name finds its id there, so one class serves both.
                row.newClass = name;
                return true;
            }
            reason = withDetail(classWrongMessage(), name);
            return false;
        }
        // Without a class name column the text has to be an existing id; createMissing has no
        // effect here, as there is no name to give a new class.
        if (m_lookup.hasId(typed)) {
            row.classId = typed;
            m_classIds.insert(row.classText, row.classId);
            return true;
        }
        reason = withDetail(classWrongMessage(),
                            row.classText.isEmpty() ? QString() : QStringLiteral("ClassID ") + row.classText);
        return false;
    }

    // Every value converted for its column before anything is stored, as the window does.
    bool convert(StudentRow& row, QString& reason)
    {
        const store::Table& students = m_plan.target.rows;
        const std::vector<StudentField>& fields = studentTextFields();
        // What is being converted, for the message should its column refuse it.
        enum class Step { Text, Birth, NewClass, ClassId } step = Step::Text;
        std::size_t field = 0;
        const store::Column* column = nullptr;
        try {
            for (; field < TextFieldCount; ++field) {
                // The slot stays null, which storedAlready() and update() take to mean that the
                // file has no data for it.
                if (row.texts[field]->isEmpty())
                    continue;
                column = &students.schema.columns[std::size_t(m_textColumns[field])];
                row.stored[std::size_t(m_textColumns[field])] =
                    m_textValues[field].convert(*row.texts[field]);
            }
            if (!row.birth->isEmpty()) {
                step = Step::Birth;
                column = &students.schema.columns[std::size_t(m_birthColumn)];
                const std::optional<QDate> day = spreadsheet::cellDate(*row.birth);
                if (!day)
                    throw store::StoreError(store::ErrorKind::BadValue, std::string(), "no date");
                store::DateTime born;
                born.year = day->year();
                born.month = day->month();
                born.day = day->day();
                row.stored[std::size_t(m_birthColumn)] =
                    column->convertForAssignment(store::Value::dateTime(born));
            }
            if (!row.newClass.isEmpty()) {
                step = Step::NewClass;
                column = &m_classes.schema.columns[std::size_t(m_classNameColumn)];
                // The result is dropped; the call is there to find a refused name now, before
                // makeClass() converts it again and appends the class.
                column->convertForAssignment(textValue(row.newClass));
                // Uses the next id without advancing it. With m_nextClassId at 8 the row refers to
                // "8", and makeClass() then gives the class 8 and moves on to 9; if this row
                // fails, 8 remains free for the next new class.
                row.classId = std::to_string(m_nextClassId);
            }
            step = Step::ClassId;
            column = &students.schema.columns[std::size_t(m_classColumn)];
            auto known = m_classIdValues.find(row.classId);
            if (known == m_classIdValues.end())
                known =
                    m_classIdValues
                        .emplace(row.classId, column->convertForAssignment(store::Value::text(row.classId)))
                        .first;
            row.stored[std::size_t(m_classColumn)] = known->second;
        } catch (const store::StoreError& error) {
            // Other kinds of error do not concern a single value, so they are passed on and not
            // turned into a reason for this row.
            if (error.kind() != store::ErrorKind::BadValue)
                throw;
            switch (step) {
            case Step::Text:
                reason = refusedValueMessage(fields[field].caption, *row.texts[field], *column, error);
                break;
            case Step::Birth:
                reason = refusedValueMessage(BirthCaption, cellText(*row.birth), *column, error);
                break;
            case Step::NewClass:
                reason = refusedValueMessage(ClassCaption, row.newClass, *column, error);
                break;
            case Step::ClassId:
                reason =
                    refusedValueMessage(ClassCaption, QString::fromStdString(row.classId), *column, error);
                break;
            }
            return false;
        }
        return true;
    }

    int add(StudentRow& row)
    {
        // The class is appended before the student, with the id that convert() has already put
        // into the row.
        makeClass(row);
        row.stored[std::size_t(m_idColumn)] = store::Value::integer(m_nextId++);
        // Moves the values out, so the row's `stored` must not be read after this.
        m_plan.target.rows.rows.emplace_back(std::move(row.stored));
        m_plan.target.changed = true;
        return int(m_plan.target.rows.rows.size()) - 1;
    }

    // Every stored row with the 学号, as the window's update walks them all.
    int update(StudentRow& row)
    {
        // An updated student may move to a class that does not exist yet, so this path creates it
        // too.
        makeClass(row);
        // An empty cell stores nothing over a stored value: the file has no data there.
        for (const int tableRow : *m_updating) {
            std::vector<store::Value>& values = m_plan.target.rows.rows[std::size_t(tableRow)].values;
            // The first change of a row as read keeps what it was, for the save to find it by.
            if (std::size_t(tableRow) < m_plan.target.readRows)
                m_plan.target.originals.try_emplace(std::size_t(tableRow), values);
            for (std::size_t column = 0; column < values.size(); ++column) {
                // The id slot is not filled on this path, so the null test also keeps each stored
                // row's own id. Both rows have one value per column of the table, which makes the
                // shared index valid.
                if (!row.stored[column].isNull())
                    values[column] = row.stored[column];
            }
        }
        m_plan.target.changed = true;
        // The preview shows one row, so the first of the updated rows stands for them all.
        return m_updating->front();
    }

    void makeClass(const StudentRow& row)
    {
        if (row.newClass.isEmpty())
            return;
        std::vector<store::Value>& values = appendRow(m_classes);
        values[std::size_t(m_classIdColumn)] = store::Value::integer(m_nextClassId);
        values[std::size_t(m_classNameColumn)] =
            m_classes.schema.columns[std::size_t(m_classNameColumn)].convertForAssignment(
                textValue(row.newClass));
        // Needed at once: without it the next row naming this class would create it a second time.
        m_lookup.add(row.newClass.toStdString(), std::to_string(m_nextClassId));
        // Advanced last, because the table row and the lookup entry must both carry the id that
        // convert() gave the student.
        ++m_nextClassId;
        m_plan.createdNames << row.newClass;
    }

    QStringList shownTexts(const StudentRow& row) const
    {
        // The shown columns are the table's after id: the typed fields, the date, the class.
        QStringList texts;
        for (const int column : m_plan.shownColumns) {
            if (column == m_birthColumn) {
                texts << cellText(*row.birth);
            } else if (column == m_classColumn) {
                texts << row.classText;
            } else {
                QString text;
                for (std::size_t field = 0; field < TextFieldCount; ++field) {
                    // Finds the typed field that belongs to the column; a table column without
                    // such a field is shown as empty text.
                    if (m_textColumns[field] == column)
                        text = *row.texts[field];
                }
                texts << text;
            }
        }
        return texts;
    }

    ImportPlan& m_plan;
    const ColumnMap& m_columns;
    // Declared before m_classesRead and m_lookup because both are initialised from it.
    store::Table m_classes;
    std::size_t m_classesRead = 0; // the classes as read; the import's new ones follow
    ClassLookup m_lookup;
    std::vector<int> m_textColumns; // tblStudent's column of each typed field
    std::vector<TextValues> m_textValues;
    // Saves converting the same class id for each of its students.
    std::unordered_map<std::string, store::Value> m_classIdValues; // ClassID as stored, by the class's id
    QHash<QString, std::string> m_classIds; // the class texts found, by what the file says
    int m_birthColumn = -1;
    int m_classColumn = -1;
    int m_idColumn = -1;
    int m_classNameColumn = -1;
    int m_classIdColumn = -1;
    std::int64_t m_nextId = 1;
    std::int64_t m_nextClassId = 1;
    struct NumberUse {
        int fileRow = -1;            // the file's row that has the 学号 (from 1); -1 for none yet
        std::vector<int> storedRows; // the table's rows that have it
    };
    TextIndex<NumberUse> m_numbers;
    // Set by check() when it returns Updated and meaningful only for the update() that follows.
    const std::vector<int>* m_updating = nullptr;
};

} // namespace

// Reads both tables, fills the plan's target and shown columns, then builds the planner. A null
// result means that no import can be planned.
std::unique_ptr<KindPlanner> studentPlanner(ImportPlan& plan, const ColumnMap& columns)
{
    std::optional<store::Table> students =
        readProgramTable(StudentTable,
                         {"id", "学号", "名字", "性别", "年龄", "联系电话", "家庭地址", "民族", "籍贯",
                          "出生年月日", "ClassID"},
                         plan.refusal);
    if (!students)
        return nullptr;
    std::optional<store::Table> classes = readProgramTable(ClassTable, {"id", "班级名称"}, plan.refusal);
    if (!classes)
        return nullptr;
    // The target has to be in place before the planner is constructed, since its constructor takes
    // column positions and stored numbers from it.
    plan.target = PlannedTable{StudentTable, std::move(*students), false};
    // The size as read divides rows already in the table from those add() appends: with 200 read,
    // index 200 is the first new student.
    plan.target.readRows = plan.target.rows.rows.size();
    for (int column = 0; column < int(plan.target.rows.schema.columns.size()); ++column) {
        // The id is left out of the preview; the headers are added together with the column
        // positions, so both lists stay in step.
        if (plan.target.rows.schema.columns[std::size_t(column)].name == "id")
            continue;
        plan.shownColumns.push_back(column);
        plan.shownHeaders << QString::fromStdString(
            plan.target.rows.schema.columns[std::size_t(column)].name);
    }
    auto planner = std::make_unique<StudentPlanner>(plan, columns, std::move(*classes));
    if (!planner->start())
        return nullptr;
    return planner;
}

} // namespace app

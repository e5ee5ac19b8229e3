/*
 * Keeps the student record rules in one place: a field table, message texts, exact comparison of
 * stored values and a class index. The check order points into the field table, so both share the
 * same entries. The search for a student number goes row by row through the exact comparison.
 * ClassLookup copies what it needs from the class table in its constructor, and afterwards only
 * add changes what it answers.
 */
#include "app/StudentRules.h"

#include "store/Table.h"

namespace app {

const std::vector<StudentField>& studentTextFields()
{
    static const std::vector<StudentField> fields = {
        {"学号", QStringLiteral("学号"), true, true},
        {"名字", QStringLiteral("姓名"), true, false},
        {"性别", QStringLiteral("性别"), false, false},
        {"年龄", QStringLiteral("年龄"), true, true},
        {"联系电话", QStringLiteral("联系电话"), true, true},
        {"家庭地址", QStringLiteral("家庭地址"), true, false},
        {"民族", QStringLiteral("民族"), true, false},
        {"籍贯", QStringLiteral("籍贯"), true, false},
    };
    return fields;
}

const std::vector<const StudentField*>& requiredStudentFieldsInCheckOrder()
{
    // The pointers stay valid because the field table is itself a static that is never changed.
    static const std::vector<const StudentField*> order = [] {
        std::vector<const StudentField*> fields;
        // The outer loop sets the order. The required flag is not consulted, so a newly required
        // field must be named here too; a name matching no column is silently left out.
        for (const char* column : {"名字", "年龄", "学号", "联系电话", "民族", "家庭地址", "籍贯"}) {
            for (const StudentField& field : studentTextFields()) {
                if (field.column == column)
                    fields.push_back(&field);
            }
        }
        return fields;
    }();
    return order;
}

QString requiredFieldMessage()
{
    return QStringLiteral("必填项,不允许为空!");
}

QString classWrongMessage()
{
    return QStringLiteral("您选择的班级信息错误,请确认");
}

QString duplicateNewNumberMessage(const QString& number)
{
    return QStringLiteral("新增学号信息重复 ") + number + QStringLiteral(" 学号的信息! 无法保存...");
}

bool holdsExactText(const store::Value& field, std::string_view text)
{
    if (field.isNull())
        return false;
    if (field.kind() == store::Value::Kind::Text)
        return field.asText() == text;
    return field.toText() == text;
}

std::optional<std::string> comparedText(const store::Value& field)
{
    // Must convert exactly as holdsExactText does, or an index built from this would disagree with
    // it.
    if (field.isNull())
        return std::nullopt;
    return field.kind() == store::Value::Kind::Text ? field.asText() : field.toText();
}

int findStudentNumber(const store::Recordset& students, std::string_view number)
{
    const int numberIndex = students.fieldIndex("学号");
    for (int row = 0; row < students.recordCount(); ++row) {
        if (holdsExactText(students.valueAt(row, numberIndex), number))
            return row;
    }
    return -1;
}

std::string_view withoutSurroundingSpaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    // The result is a view into the caller's text, so it must not outlive it. For "  a b " first
    // is 2 and the last non-space is 4, giving length 3: "a b".
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

ClassLookup::ClassLookup(const store::Table& classes)
{
    const int nameIndex = classes.schema.indexOf("班级名称");
    const int idIndex = classes.schema.indexOf("id");
    // Without both columns the lookup stays empty, so no name or id is found until add is called.
    if (nameIndex < 0 || idIndex < 0)
        return;
    for (const store::Row& row : classes.rows) {
        const store::Value& name = row.values[std::size_t(nameIndex)];
        const std::string id = row.values[std::size_t(idIndex)].toText();
        if (!id.empty())
            m_knownIds.insert(id);
        // The id was recorded above, so hasId knows a nameless row that idOf cannot find.
        if (name.isNull())
            continue;
        // The first row with the name wins, even when its id is empty (then it is no class).
        m_ids.emplace(std::string(withoutSurroundingSpaces(name.toText())), id);
    }
}

std::string ClassLookup::idOf(std::string_view className) const
{
    const auto found = m_ids.find(std::string(withoutSurroundingSpaces(className)));
    return found == m_ids.end() ? std::string() : found->second;
}

void ClassLookup::add(std::string_view className, std::string id)
{
    // Copied before the next line moves id away. If the name is already present, emplace keeps its
    // earlier id, yet the new id still becomes known.
    m_knownIds.insert(id);
    m_ids.emplace(std::string(withoutSurroundingSpaces(className)), std::move(id));
}

bool ClassLookup::hasId(std::string_view id) const
{
    return !id.empty() && m_knownIds.count(std::string(id)) != 0;
}

} // namespace app

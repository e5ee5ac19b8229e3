#pragma once

// The checks of a student record as the student entry window makes them on 保存, for the
// window and for the import, which runs them on every row of a file: the fields with their
// captions, which are required and which take digits only, the class looked up by its name,
// and the 学号 that a new student may not share. The messages are the window's own.

#include "store/Recordset.h"
#include "store/Value.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace store {
struct Table;
}

namespace app {

struct StudentField {
    std::string column; // tblStudent's column
    QString caption;    // the entry window's label, without its spaces ("姓名")
    bool required;      // the window's required mark: it may not be empty
    bool digitsOnly;    // an input field that takes digits and the point only
};

// The typed fields in the order the window stores them: 学号, 名字, 性别, 年龄, 联系电话,
// 家庭地址, 民族, 籍贯 (the date of birth and the class follow them, each with a rule of its own).
const std::vector<StudentField>& studentTextFields();

// The required fields in the order the required-field check reports them: 姓名, 年龄, 学号,
// 联系电话, 民族, 家庭地址, 籍贯 (the order the window creates them in).
const std::vector<const StudentField*>& requiredStudentFieldsInCheckOrder();

QString requiredFieldMessage();                           // "必填项,不允许为空!"
QString classWrongMessage();                              // "您选择的班级信息错误,请确认"
QString duplicateNewNumberMessage(const QString& number); // "新增学号信息重复 N 学号的信息! 无法保存..."

// Whether a stored field holds exactly this text: no trimming, case-sensitive, a field
// without a value never. How the window compares 学号.
bool holdsExactText(const store::Value& field, std::string_view text);
// The text that comparison sees in a field; none for a field without a value. For an index of
// many rows that compares the same way.
std::optional<std::string> comparedText(const store::Value& field);

// The first visible row of the students whose 学号 is exactly `number`, or -1.
int findStudentNumber(const store::Recordset& students, std::string_view number);

// The classes by name, as the window looks the typed class up in tblClass (GetFieldValue):
// spaces around the name and the stored names do not count, the first row in file order
// wins, a row without a name is never found, and a class whose id is empty is no class.
class ClassLookup {
public:
    explicit ClassLookup(const store::Table& classes);

    // The class's id as text; "" when no class has the name.
    std::string idOf(std::string_view className) const;
    // The same for a class added since, under its id.
    void add(std::string_view className, std::string id);
    // Whether some class has this id (compared as text, exactly).
    bool hasId(std::string_view id) const;

private:
    std::unordered_map<std::string, std::string> m_ids; // trimmed name -> id text
    std::unordered_set<std::string> m_knownIds;
};

// A name without the spaces (U+0020 only) before and after it, as GetFieldValue compares.
std::string_view withoutSurroundingSpaces(std::string_view text);

} // namespace app

/*
 * Describes the class list and the subject list and compares names with their rows, holdsName()
 * turning rows into text through listedName() so that a value stored as another kind is matched by
 * its field text.
 */
#include "app/ReferenceRules.h"

#include "store/FieldText.h"

namespace app {

const NameList& classNames()
{
    static const NameList list{"tblClass", "班级名称", QStringLiteral("班级名称"),
                               QStringLiteral("您选择的班级信息重复")};
    return list;
}

const NameList& subjectNames()
{
    static const NameList list{"tblSubject", "科目", QStringLiteral("科目名称"),
                               QStringLiteral("您选择的科目信息重复")};
    return list;
}

std::optional<std::string> listedName(const store::Column& column, const store::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.kind() == store::Value::Kind::Text)
        return value.asText();
    return store::fieldText(column, value);
}

bool holdsName(const store::Recordset& list, const std::string& nameColumn, std::string_view name)
{
    const int nameIndex = list.fieldIndex(nameColumn);
    const store::Column& column = list.column(nameIndex);
    for (int row = 0; row < list.recordCount(); ++row) {
        // A row without a value gives an empty optional, which equals no name, not even an empty
        // one.
        if (listedName(column, list.valueAt(row, nameIndex)) == name)
            return true;
    }
    return false;
}

} // namespace app

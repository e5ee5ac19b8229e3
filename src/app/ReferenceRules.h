#pragma once

// The checks of a name added to the class list or the subject list, as the list window makes
// them on 保存, for the window and for the import: a name that the table holds already is
// not added again. Names are compared exactly and case-sensitively, without trimming: "一班 "
// and "一班" are two classes.

#include "store/Recordset.h"
#include "store/Value.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace app {

// What tells the two lists apart, for their checks.
struct NameList {
    std::string table;        // "tblClass"
    std::string nameColumn;   // "班级名称"
    QString label;            // the label before the window's name box: "班级名称"
    QString duplicateMessage; // "您选择的班级信息重复"
};

const NameList& classNames();
const NameList& subjectNames();

// The name a row holds, as the list compares it (its field text); none for no value.
std::optional<std::string> listedName(const store::Column& column, const store::Value& value);

// Whether some visible row of the list holds exactly this name.
bool holdsName(const store::Recordset& list, const std::string& nameColumn, std::string_view name);

} // namespace app

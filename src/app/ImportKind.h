#pragma once

// What an import fills: the students, the class list, the subject list or the scores, each
// named as the import window offers it and as the table tool takes it on its command line.

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class ImportKind { Students, Classes, Subjects, Scores };

struct ImportKindInfo {
    ImportKind kind;
    std::string_view toolName; // "students", "classes", "subjects", "scores"
    QString caption;           // "学生信息", "班级信息", "科目信息", "考试成绩"
    std::string table;         // the table it adds to: "tblStudent", ...
};

// In the order the window offers them.
const std::vector<ImportKindInfo>& importKinds();
const ImportKindInfo& importKindInfo(ImportKind kind);
std::optional<ImportKind> importKindByToolName(std::string_view name);

} // namespace app

/*
 * Keeps one table of the import kinds and looks entries up in it by enum value or by command-line
 * name.
 */
#include "app/ImportKind.h"

#include "store/ScoreTables.h"

namespace app {

// Built on the first call and kept until the program ends, so references into it stay valid.
const std::vector<ImportKindInfo>& importKinds()
{
    static const std::vector<ImportKindInfo> kinds = {
        {ImportKind::Students, "students", QStringLiteral("学生信息"), "tblStudent"},
        {ImportKind::Classes, "classes", QStringLiteral("班级信息"), "tblClass"},
        {ImportKind::Subjects, "subjects", QStringLiteral("科目信息"), "tblSubject"},
        {ImportKind::Scores, "scores", QStringLiteral("考试成绩"), store::examtable::Table},
    };
    return kinds;
}

// A kind without an entry falls back to the first one, the students, so a new enum value needs its
// own entry above.
const ImportKindInfo& importKindInfo(ImportKind kind)
{
    for (const ImportKindInfo& info : importKinds()) {
        if (info.kind == kind)
            return info;
    }
    return importKinds().front();
}

// The match is exact, case included: "Students" gives nullopt.
std::optional<ImportKind> importKindByToolName(std::string_view name)
{
    for (const ImportKindInfo& info : importKinds()) {
        if (info.toolName == name)
            return info.kind;
    }
    return std::nullopt;
}

} // namespace app

/*
 * Turns a sheet's header row into a ColumnMap that says which column feeds which field. Each kind
 * has its alias table, which headerFields flattens into a lookup from header text to field;
 * namesAField uses it to recognise a header row and mapColumns to map one, both after
 * comparableHeader has taken the spacing out. mapColumns sorts each non-empty header into a mapped
 * field, the ignored list or the others, and then missingColumns decides whether the file is
 * refused. The alias tables are built on first use and do not change afterwards.
 */
#include "app/ImportColumns.h"

#include "import/HeaderMap.h"

#include <QHash>

#include <string_view>

namespace app {

namespace {

using F = ImportField;

struct Alias {
    ImportField field;
    std::vector<std::u16string_view> headers; // the first is the caption a refusal names
};

// Field or ignored; Count stands for a header that is known and not read.
constexpr ImportField Known = ImportField::Count;

// The headers of each kind. The students' are tblStudent's columns and the student entry's
// captions; a score sheet knows them too, so that a roster's columns beside the marks are not
// taken for subjects, and the columns a teacher's mark sheet adds (序号, 总分, 排名).
const std::vector<Alias>& aliasesOf(ImportKind kind)
{
    static const std::vector<Alias> students = {
        {F::Number, {u"学号"}},      {F::Name, {u"姓名", u"名字"}},
        {F::Sex, {u"性别"}},         {F::Age, {u"年龄"}},
        {F::Phone, {u"联系电话"}},   {F::Address, {u"家庭地址"}},
        {F::Nation, {u"民族"}},      {F::Native, {u"籍贯"}},
        {F::Birth, {u"出生年月日"}}, {F::ClassName, {u"班级", u"所在班级", u"班级名称"}},
        {F::ClassId, {u"ClassID"}},  {Known, {u"id"}},
    };
    static const std::vector<Alias> classes = {
        {F::ListName, {u"班级名称", u"班级", u"所在班级"}},
        {Known, {u"id"}},
    };
    static const std::vector<Alias> subjects = {
        {F::ListName, {u"科目", u"科目名称"}},
        {Known, {u"id"}},
    };
    // The same header can mean different things by kind: 班级 is ClassName for students, ListName
    // for the class list and merely known here. A lookup built for one kind must not be used for
    // another.
    static const std::vector<Alias> scores = {
        {F::Number, {u"学号"}},
        {F::Name, {u"姓名", u"学生", u"名字", u"人员"}},
        {F::Subject, {u"科目"}},
        {F::Score, {u"分数", u"成绩"}},
        {Known,
         {u"id", u"性别", u"年龄", u"联系电话", u"家庭地址", u"民族", u"籍贯", u"出生年月日", u"班级",
          u"所在班级", u"班级名称", u"ClassID", u"序号", u"总分", u"平均分", u"排名", u"名次", u"备注"}},
    };
    switch (kind) {
    case ImportKind::Students:
        return students;
    case ImportKind::Classes:
        return classes;
    case ImportKind::Subjects:
        return subjects;
    case ImportKind::Scores:
        break;
    }
    return scores;
}

// Aliases become keys exactly as written, while the sheet's headers are looked up through
// comparableHeader. An alias therefore has to be spelled the way that function returns it; one
// with a space inside would never match.
QHash<QString, ImportField> headerFields(ImportKind kind)
{
    QHash<QString, ImportField> fields;
    for (const Alias& alias : aliasesOf(kind)) {
        for (const std::u16string_view header : alias.headers)
            fields.insert(QStringView(header).toString(), alias.field);
    }
    return fields;
}

// Gives the first spelling listed, so a missing ClassName is reported as 班级 although 所在班级 would
// have served too. A field the kind has no alias for gives an empty string.
QString captionOf(ImportKind kind, ImportField field)
{
    for (const Alias& alias : aliasesOf(kind)) {
        if (alias.field == field)
            return QStringView(alias.headers.front()).toString();
    }
    return {};
}

bool namesAFieldOf(const QHash<QString, ImportField>& fields, const std::vector<spreadsheet::Cell>& row)
{
    for (const spreadsheet::Cell& cell : row) {
        const auto found = fields.constFind(comparableHeader(cell.toString()));
        // Known headers do not count, so a row holding just 序号 or 备注 is not taken for a score
        // sheet's header row.
        if (found != fields.constEnd() && *found != Known)
            return true;
    }
    return false;
}

// Lists the columns that have no substitute. 性别 and 出生年月日 are absent, so a student sheet may lack
// them; the either-or cases (class, student of a score) are tested in missingColumns.
std::vector<ImportField> requiredFields(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Students:
        return {F::Number, F::Name, F::Age, F::Phone, F::Address, F::Nation, F::Native};
    case ImportKind::Classes:
    case ImportKind::Subjects:
        return {F::ListName};
    case ImportKind::Scores:
        break;
    }
    return {};
}

QStringList missingColumns(ImportKind kind, const ColumnMap& map)
{
    QStringList missing;
    for (const ImportField field : requiredFields(kind)) {
        if (!map.has(field))
            missing << captionOf(kind, field);
    }
    // One of the two class columns is enough; when both are missing, the refusal asks for the name
    // column.
    if (kind == ImportKind::Students && !map.has(F::ClassName) && !map.has(F::ClassId))
        missing << captionOf(kind, F::ClassName);
    if (kind == ImportKind::Scores) {
        if (!map.has(F::Name) && !map.has(F::Number))
            missing << QStringLiteral("%1 或 %2").arg(captionOf(kind, F::Name), captionOf(kind, F::Number));
        // A 科目 column makes the sheet long, and its marks then have to come from 分数. Without 科目
        // nothing more is asked here, as the subjects are still among the map's others.
        if (map.has(F::Subject) && !map.has(F::Score))
            missing << captionOf(kind, F::Score);
    }
    return missing;
}

} // namespace

QString comparableHeader(const QString& header)
{
    QString text = spreadsheet::normalizeHeader(header);
    text.remove(u' ');
    text.remove(u'\u3000');
    text.remove(u'\t');
    return text;
}

bool namesAField(ImportKind kind, const std::vector<spreadsheet::Cell>& row)
{
    return namesAFieldOf(headerFields(kind), row);
}

ColumnMap mapColumns(ImportKind kind, const std::vector<spreadsheet::Cell>& headerRow)
{
    const QHash<QString, ImportField> fields = headerFields(kind);
    ColumnMap map;
    const spreadsheet::HeaderMap headers(headerRow);
    for (int column = 0; column < int(headers.headers().size()); ++column) {
        const QString& header = headers.headers()[column];
        if (header.isEmpty())
            continue;
        // Known has to be tested before map.has, because it equals ImportField::Count, one past
        // the last slot of the columns array. The has test keeps the leftmost column: with 姓名 in
        // column 1 and 名字 in column 4, Name stays 1 and 名字 is listed as ignored.
        const auto found = fields.constFind(comparableHeader(header));
        if (found == fields.constEnd()) {
            map.others.push_back({column, header});
        } else if (*found == Known || map.has(*found)) {
            map.ignored << header;
        } else {
            map.columns[std::size_t(*found)] = column;
        }
    }
    // The missing columns go into one message: a student sheet without 年龄 and without either class
    // column is refused naming 年龄、班级. The map still holds what was found, so a caller has to look
    // at the refusal first.
    if (const QStringList missing = missingColumns(kind, map); !missing.isEmpty())
        map.refusal = QStringLiteral("表头中缺少必需的列: %1,没有导入任何数据。")
                          .arg(missing.join(QStringLiteral("、")));
    return map;
}

// Each list has to pass mapColumns for its own kind. The student list does without ClassID, since
// 班级 satisfies the class test, and the score list is the long layout, with both 科目 and 分数.
QStringList templateHeaders(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Students:
        return {QStringLiteral("学号"), QStringLiteral("姓名"),     QStringLiteral("性别"),
                QStringLiteral("年龄"), QStringLiteral("联系电话"), QStringLiteral("家庭地址"),
                QStringLiteral("民族"), QStringLiteral("籍贯"),     QStringLiteral("出生年月日"),
                QStringLiteral("班级")};
    case ImportKind::Classes:
        return {QStringLiteral("班级名称")};
    case ImportKind::Subjects:
        return {QStringLiteral("科目")};
    case ImportKind::Scores:
        break;
    }
    return {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("科目"), QStringLiteral("分数")};
}

} // namespace app

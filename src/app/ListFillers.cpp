#include "app/ListFillers.h"

#include "app/TableAccess.h"
#include "store/FieldText.h"
#include "store/StoreError.h"
#include "store/clsCurrentDb.h"

#include <QComboBox>
#include <QHash>
#include <QListWidget>

#include <functional>

namespace app {

namespace {

const std::string StudentTable = "tblStudent";
const std::string StudentName = "名字";
const std::string StudentNumber = "学号";
// How the person drop-down lists a name that more than one student has.
const QString NameWithNumber = QStringLiteral("%1 (%2)");

// Opens the table and hands it to `read`; false (and the message) when the table cannot be
// read or lacks a column that `read` asks for.
bool readTable(const std::string& table, QString* problem, const std::function<void(store::Recordset&)>& read)
{
    try {
        std::unique_ptr<store::Recordset> recordset = store::Db().OpenXMl(table);
        if (!recordset) {
            if (problem)
                *problem = tableMissingMessage(table);
            return false;
        }
        read(*recordset);
        return true;
    } catch (const store::StoreError& error) {
        if (problem)
            *problem = tableProblemMessage(table, error);
        return false;
    }
}

// The column's texts in file order, one per row (empty for a row without a value); no texts
// when `optional` and the file does not declare the column.
QStringList columnTexts(const store::Recordset& recordset, const std::string& column, bool optional = false)
{
    QStringList texts;
    if (optional && recordset.schema().indexOf(column) < 0)
        return texts;
    const int index = recordset.fieldIndex(column);
    const store::Column& declared = recordset.column(index);
    texts.reserve(recordset.recordCount());
    for (int row = 0; row < recordset.recordCount(); ++row)
        texts.append(QString::fromStdString(store::fieldText(declared, recordset.valueAt(row, index))));
    return texts;
}

bool readColumn(const std::string& table, const std::string& column, QStringList& items, QString* problem)
{
    return readTable(table, problem,
                     [&](store::Recordset& recordset) { items = columnTexts(recordset, column); });
}

// Empties the box, lets `fill` add the items, and leaves none selected and the text empty.
bool refillComboBox(QComboBox* comboBox, const std::function<bool()>& fill)
{
    comboBox->setEditText(QString());
    comboBox->clear();
    const bool read = fill();
    // Adding items to an empty box selects the first; the filled box has none selected.
    comboBox->setCurrentIndex(-1);
    comboBox->setEditText(QString());
    return read;
}

bool fillComboBox(QComboBox* comboBox, const std::string& table, const std::string& column, QString* problem)
{
    return refillComboBox(comboBox, [&] {
        QStringList items;
        const bool read = readColumn(table, column, items, problem);
        comboBox->addItems(items);
        return read;
    });
}

} // namespace

bool FillClassCombo(QComboBox* comboBox, QString* problem)
{
    return fillComboBox(comboBox, "tblClass", "班级名称", problem);
}

bool FillSubjectCombo(QComboBox* comboBox, QString* problem)
{
    return fillComboBox(comboBox, "tblSubject", "科目", problem);
}

bool FillStudentCombo(QComboBox* comboBox, QString* problem)
{
    return refillComboBox(comboBox, [&] {
        QStringList names;
        QStringList numbers;
        const bool read = readTable(StudentTable, problem, [&](store::Recordset& students) {
            names = columnTexts(students, StudentName);
            // A student table from before 学号 lists the names alone.
            numbers = columnTexts(students, StudentNumber, true);
        });
        QHash<QString, int> timesListed;
        for (const QString& name : std::as_const(names))
            ++timesListed[name];
        for (int row = 0; row < names.size(); ++row) {
            const QString& name = names[row];
            const QString number = numbers.value(row);
            // Only a repeated name needs its 学号 to tell the students apart.
            const bool repeated = timesListed.value(name) > 1 && !number.isEmpty();
            comboBox->addItem(repeated ? NameWithNumber.arg(name, number) : name);
            comboBox->setItemData(row, name, StudentNameRole);
            if (!number.isEmpty())
                comboBox->setItemData(row, number, StudentNumberRole);
        }
        return read;
    });
}

bool FillSubjectList(QListWidget* listBox, QString* problem)
{
    listBox->clear();
    QStringList items;
    const bool read = readColumn("tblSubject", "科目", items, problem);
    listBox->addItems(items);
    listBox->setCurrentRow(-1);
    return read;
}

} // namespace app

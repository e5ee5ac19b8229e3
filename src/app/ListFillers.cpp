/*
 * Copies one table column into a drop-down or list box. The public fillers differ only in table,
 * column and kind of control; readColumn gathers the texts first and turns store errors into the
 * optional message, so no StoreError from reading reaches the window.
 */
#include "app/ListFillers.h"

#include "app/TableAccess.h"
#include "store/FieldText.h"
#include "store/StoreError.h"
#include "store/clsCurrentDb.h"

#include <QComboBox>
#include <QListWidget>

namespace app {

namespace {

// The column's texts in file order; false (and the message) when the table cannot be read.
bool readColumn(const std::string& table, const std::string& column, QStringList& items, QString* problem)
{
    try {
        std::unique_ptr<store::Recordset> recordset = store::Db().OpenXMl(table);
        if (!recordset) {
            if (problem)
                *problem = tableMissingMessage(table);
            return false;
        }
        const int index = recordset->fieldIndex(column);
        const store::Column& declared = recordset->column(index);
        items.reserve(recordset->recordCount());
        // Counts on a newly opened recordset standing on its first row; with no rows the loop ends
        // at once.
        for (; !recordset->atEnd(); recordset->moveNext())
            items.append(QString::fromStdString(store::fieldText(declared, recordset->field(index))));
        return true;
    } catch (const store::StoreError& error) {
        if (problem)
            *problem = tableProblemMessage(table, error);
        return false;
    }
}

bool fillComboBox(QComboBox* comboBox, const std::string& table, const std::string& column, QString* problem)
{
    // Acts only on an editable box, so plain drop-downs can use this helper too.
    comboBox->setEditText(QString());
    comboBox->clear();
    QStringList items;
    // Read after the clearing, so entries of an earlier fill do not outlive a failed read.
    const bool read = readColumn(table, column, items, problem);
    // Signals are not blocked: currentIndexChanged can report 0 here and -1 just below, so
    // connected slots may run during a fill.
    comboBox->addItems(items);
    // Adding items to an empty box selects the first; the filled box has none selected.
    comboBox->setCurrentIndex(-1);
    comboBox->setEditText(QString());
    return read;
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
    return fillComboBox(comboBox, "tblStudent", "名字", problem);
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

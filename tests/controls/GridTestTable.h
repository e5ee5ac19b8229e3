#pragma once

// The table the grid tests show: tests/data/grid/tblGrid.xml (a whole number, a text of at
// most 5 characters, a real number, a currency, a date with time, a boolean and a password
// column; five rows, the third without values), opened through Db from a program folder.

// Qt headers first: moc reads this header as well and stops at the standard library's
// <concepts> when a store header comes before them.
#include <QFile>
#include <QString>

#include "store/Recordset.h"
#include "store/clsCurrentDb.h"
#include "support/GuiTestSupport.h"

#include <memory>

namespace gridtest {

// Column indexes of tblGrid, which the default grid columns follow.
enum Field { Id, Name, Age, Score, Fee, Birth, InSchool, Password, FieldCount };

// Puts tblGrid.xml into the folder (without its rows when asked) and opens it.
inline std::unique_ptr<store::Recordset> openGridTable(const testsupport::ProgramFolder& folder,
                                                       bool withRows = true)
{
    QFile source(QStringLiteral(QUILLON_TEST_DATA_DIR "/grid/tblGrid.xml"));
    if (!source.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray bytes = source.readAll();
    if (!withRows) {
        const qsizetype start = bytes.indexOf("<rs:data>") + qsizetype(sizeof "<rs:data>") - 1;
        bytes.remove(start, bytes.indexOf("</rs:data>") - start);
    }
    QFile target(folder.file(QStringLiteral("tblGrid.xml")));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(bytes) != bytes.size())
        return nullptr;
    target.close();
    return store::Db().OpenXMl("tblGrid");
}

// A stored value as text ("" for no value).
inline QString storedText(const store::Recordset& recordset, int row, int field)
{
    return QString::fromStdString(recordset.valueAt(row, field).toText());
}

} // namespace gridtest

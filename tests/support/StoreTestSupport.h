#pragma once

// Helpers shared by the store and tool tests: where the recorded table files live and
// how to make a scratch program folder. Qt Core only.

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include "store/Recordset.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <functional>
#include <string>

namespace testsupport {

// Real files written by the recordset platform; they live beside the checkout.
inline QString fixturesDir() { return QStringLiteral(QUILLON_FIXTURES_DIR); }

inline bool fixturesAvailable() { return QDir(fixturesDir()).exists(); }

inline QString fixturePath(const QString& name) { return fixturesDir() + QLatin1Char('/') + name; }

// Small table files that this project writes for its own tests.
inline QString testDataPath(const QString& name)
{
    return QStringLiteral(QUILLON_TEST_DATA_DIR) + QLatin1Char('/') + name;
}

// The start of a table file, up to and with <rs:data>, of two columns: `id` (a whole number)
// and the text column `textColumn` of at most `maxLength` characters; the rows and the file's
// end are the caller's.
inline std::string idAndTextTableHead(const std::string& textColumn, int maxLength)
{
    return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
           "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
           "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
           "\txmlns:z='#RowsetSchema'>\r\n"
           "<s:Schema id='RowsetSchema'>\r\n"
           "\t<s:ElementType name='row' content='eltOnly'>\r\n"
           "\t\t<s:AttributeType name='id' rs:number='1'>\r\n"
           "\t\t\t<s:datatype dt:type='int' dt:maxLength='4'/>\r\n"
           "\t\t</s:AttributeType>\r\n"
           "\t\t<s:AttributeType name='" +
           textColumn +
           "' rs:number='2' rs:nullable='true'>\r\n"
           "\t\t\t<s:datatype dt:type='string' dt:maxLength='" +
           std::to_string(maxLength) +
           "'/>\r\n"
           "\t\t</s:AttributeType>\r\n"
           "\t\t<s:extends type='rs:rowbase'/>\r\n"
           "\t</s:ElementType>\r\n"
           "</s:Schema>\r\n"
           "<rs:data>\r\n";
}

// The tables the program ships with.
inline QString shippedTablePath(const QString& table)
{
    return QStringLiteral(QUILLON_SHIPPED_DATA_DIR) + QLatin1Char('/') + table + QStringLiteral(".xml");
}

inline std::string toStd(const QString& s) { return s.toStdString(); }

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// The kind of StoreError the action throws; fails the test when it throws none.
inline store::ErrorKind errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const store::StoreError& error) {
        return error.kind();
    }
    QTest::qFail("no StoreError was thrown", __FILE__, __LINE__);
    return store::ErrorKind::Unreadable;
}

// The ids of the visible rows, walked from the first row.
inline QList<int> visibleIds(store::Recordset& rs)
{
    QList<int> ids;
    if (rs.recordCount() > 0)
        rs.moveFirst();
    for (; !rs.atEnd(); rs.moveNext())
        ids << static_cast<int>(rs.field("id").asInteger());
    return ids;
}

// A value as "<kind:text>", and a row's values one after another, for failure messages and
// expected rows.
inline std::string describe(const store::Value& v)
{
    return "<" + std::to_string(static_cast<int>(v.kind())) + ":" + v.toText() + ">";
}

inline std::string describe(const std::vector<store::Value>& values)
{
    std::string out;
    for (const store::Value& v : values)
        out += describe(v);
    return out;
}

// Where two tables differ in rows, row states, pending changes or pending deletes; "" when not.
inline std::string rowDifference(const store::Table& a, const store::Table& b)
{
    if (a.rows.size() != b.rows.size())
        return "row count " + std::to_string(a.rows.size()) + " vs " + std::to_string(b.rows.size());
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        const store::Row& x = a.rows[r];
        const store::Row& y = b.rows[r];
        if (x.values != y.values)
            return "row " + std::to_string(r) + ": " + describe(x.values) + " vs " + describe(y.values);
        if (x.status != y.status || bool(x.change) != bool(y.change))
            return "state of row " + std::to_string(r);
        if (x.change &&
            (x.change->original != y.change->original || x.change->assigned != y.change->assigned))
            return "original or assigned fields of row " + std::to_string(r);
    }
    if (a.deletedRows != b.deletedRows)
        return "pending deletes";
    return {};
}

// The first difference between two tables, or "" when they are the same in schema (every
// declared attribute), rows, pending state and pending deletes.
inline std::string tableDifference(const store::Table& a, const store::Table& b)
{
    if (a.schema.hierarchical != b.schema.hierarchical)
        return "hierarchical flag";
    if (a.schema.elementTypeAttributes != b.schema.elementTypeAttributes)
        return "ElementType attributes";
    if (a.schema.columns.size() != b.schema.columns.size())
        return "column count";
    for (std::size_t i = 0; i < a.schema.columns.size(); ++i) {
        const store::Column& x = a.schema.columns[i];
        const store::Column& y = b.schema.columns[i];
        if (x.name != y.name || x.xmlName != y.xmlName || x.type != y.type || x.dbType != y.dbType ||
            x.scale != y.scale || x.typeOnAttributeType != y.typeOnAttributeType)
            return "column " + std::to_string(i) + " (" + x.name + ")";
        if (x.attributeTypeAttributes != y.attributeTypeAttributes ||
            x.datatypeAttributes != y.datatypeAttributes)
            return "declared attributes of column " + x.name;
    }
    return rowDifference(a, b);
}

} // namespace testsupport

#define QUILLON_REQUIRE_FIXTURES()                                                                 \
    do {                                                                                           \
        if (!testsupport::fixturesAvailable())                                                     \
            QSKIP("the recorded table files are not beside the checkout (../shared/fixtures/ado)"); \
    } while (false)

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

} // namespace testsupport

#define QUILLON_REQUIRE_FIXTURES()                                                                 \
    do {                                                                                           \
        if (!testsupport::fixturesAvailable())                                                     \
            QSKIP("the recorded table files are not beside the checkout (../shared/fixtures/ado)"); \
    } while (false)

#pragma once

// Helpers shared by the store and tool tests: where the recorded table files live and
// how to make a scratch program folder. Qt Core only.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace testsupport

#define QUILLON_REQUIRE_FIXTURES()                                                                 \
    do {                                                                                           \
        if (!testsupport::fixturesAvailable())                                                     \
            QSKIP("the recorded table files are not beside the checkout (../shared/fixtures/ado)"); \
    } while (false)

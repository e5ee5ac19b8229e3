// The memory of a column's large arrays: from a large page's size up on large-page (2 MB)
// boundaries, in whole large pages; below it allocated as usual, so that a small table takes no
// more than before. A column whose arrays and text blocks are that large keeps, copies and
// thins out its values exactly.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QObject>
#include <QTest>

#include "store/ColumnTable.h"
#include "store/LargePages.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <malloc.h>

using store::ColumnArray;
using store::ColumnType;
using store::ColumnValues;
using store::kLargeFrom;
using store::kLargePage;

namespace {

bool onLargePage(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % kLargePage == 0;
}

std::string nameOf(std::size_t row)
{
    return "学生 " + std::to_string(row * 7919) + " 的一段较长的备注文字";
}

} // namespace

class tst_largepages : public QObject {
    Q_OBJECT
private slots:
    void allocation_data();
    void allocation();
    void columnArrays();
    void largeTextColumn();
};

void tst_largepages::allocation_data()
{
    QTest::addColumn<qulonglong>("bytes");
    QTest::addColumn<bool>("large");
    QTest::newRow("one byte") << qulonglong(1) << false;
    QTest::newRow("a small page") << qulonglong(4096) << false;
    QTest::newRow("just below") << qulonglong(kLargeFrom - 1) << false;
    QTest::newRow("from") << qulonglong(kLargeFrom) << true;
    QTest::newRow("just above") << qulonglong(kLargeFrom + 1) << true;
    QTest::newRow("several pages") << qulonglong(3 * kLargePage + 17) << true;
}

void tst_largepages::allocation()
{
    QFETCH(qulonglong, bytes);
    QFETCH(bool, large);
    void* p = store::allocateLarge(bytes);
    QVERIFY(p);
    const std::size_t usable = malloc_usable_size(p);
    QVERIFY(usable >= bytes);
    if (large) {
        QVERIFY(onLargePage(p));
        const std::size_t pages = (bytes + kLargePage - 1) / kLargePage;
        QVERIFY(usable >= pages * kLargePage);
    } else {
        QVERIFY(usable < bytes + 4096); // no large page's worth of room for a small one
    }
    std::memset(p, 0x5A, bytes);
    store::releaseLarge(p, bytes);
}

void tst_largepages::columnArrays()
{
    ColumnArray<std::int32_t> large;
    large.reserve(1'000'000);
    QVERIFY(onLargePage(large.data()));
    ColumnArray<std::int32_t> small;
    small.reserve(1000);
    QVERIFY(malloc_usable_size(small.data()) < 1000 * sizeof(std::int32_t) + 4096);
    for (std::int32_t i = 0; i < 1'000'000; ++i)
        large.push_back(i);
    large.push_back(-1); // past the reserved room: moved to another large block
    QVERIFY(onLargePage(large.data()));
    QCOMPARE(large[999'999], 999'999);
    QCOMPARE(large.back(), -1);
    large.resize(100);
    large.shrink_to_fit(); // back to a small block
    QCOMPARE(large[99], 99);
}

void tst_largepages::largeTextColumn()
{
    // Distinct texts, so that the column leaves its dictionary for an arena of several blocks.
    constexpr std::size_t rows = 400'000;
    ColumnValues column(ColumnType::Text);
    column.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        if (row % 1000 == 7)
            column.pushNull();
        else
            column.pushText(nameOf(row));
    }
    column.shrink();
    QCOMPARE(column.storage(), ColumnValues::Storage::Text);

    const ColumnValues copy = column;
    std::vector<bool> doomed(rows);
    for (std::size_t row = 0; row < rows; row += 2)
        doomed[row] = true;
    column.removeRows(doomed);

    QCOMPARE(copy.size(), rows);
    QCOMPARE(column.size(), rows / 2);
    for (std::size_t row = 0; row < rows; ++row) {
        QCOMPARE(copy.isNull(row), row % 1000 == 7);
        if (!copy.isNull(row))
            QCOMPARE(std::string(copy.text(row)), nameOf(row));
    }
    for (std::size_t kept = 0; kept < rows / 2; ++kept) {
        const std::size_t row = 2 * kept + 1;
        QCOMPARE(column.isNull(kept), row % 1000 == 7);
        if (!column.isNull(kept))
            QCOMPARE(std::string(column.text(kept)), nameOf(row));
    }
}

QTEST_GUILESS_MAIN(tst_largepages)
#include "tst_largepages.moc"

// The Chinese order of names: the ranks agree with ICU's own comparison of every pair, and a
// few names stand in the order a Chinese reader expects (by pinyin), which is not the order of
// their code points.

#include <QtTest>

#include "search/NameCollation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Sorts positions rather than names: the rank at index i belongs to the name at index i, so the
// names themselves stay put until the order is known.
QStringList inRankOrder(const QStringList& names)
{
    std::vector<std::string> utf8;
    for (const QString& name : names)
        utf8.push_back(name.toStdString());
    // The views point into the strings of utf8, so they are taken only once it is full; a later
    // push_back could move the strings and leave the views dangling.
    const std::vector<std::string_view> views(utf8.begin(), utf8.end());
    const std::vector<std::uint32_t> ranks = search::chineseOrderRanks(views);
    QList<qsizetype> order;
    for (qsizetype i = 0; i < names.size(); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return ranks[std::size_t(a)] < ranks[std::size_t(b)]; });
    QStringList sorted;
    for (const qsizetype i : order)
        sorted << names[i];
    return sorted;
}

} // namespace

class TestNameCollation : public QObject {
    Q_OBJECT

private slots:
    void namesStandInPinyinOrder_data();
    void namesStandInPinyinOrder();
    void ranksAgreeWithIcuForEveryPair();
};

void TestNameCollation::namesStandInPinyinOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("surnames") << QStringList{"张三", "赵四", "阿里", "白雪", "陈晨"}
                              << QStringList{"阿里", "白雪", "陈晨", "张三", "赵四"};
    // All but 李四 share 王, so the second character decides: 阿 (a), 五 (wu), 小 (xiao). 李 (li) comes
    // before 王 (wang).
    QTest::newRow("same surname, then the given name")
        << QStringList{"王五", "王小明", "王阿大", "李四"} << QStringList{"李四", "王阿大", "王五", "王小明"};
    QTest::newRow("a name before its longer form")
        << QStringList{"张三丰", "张三"} << QStringList{"张三", "张三丰"};
    QTest::newRow("equal names keep their order")
        << QStringList{"周一", "周一", "安"} << QStringList{"安", "周一", "周一"};
}

void TestNameCollation::namesStandInPinyinOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QCOMPARE(inRankOrder(names), expected);
    // Code point order would not do: 张 (U+5F20) comes before 阿 (U+963F).
    QStringList byCodePoint = names;
    byCodePoint.sort();
    // 张三 and 张三丰 stand in the same order by code point too, so only the rows of four and five
    // names must differ.
    if (names.size() > 3)
        QVERIFY(byCodePoint != expected);
}

void TestNameCollation::ranksAgreeWithIcuForEveryPair()
{
    const QStringList names = {"曾国藩", "单田芳", "张三", "Anna", "anna",   "李3",
                               "",       "吕布",   "卢布", "重庆", "O'Brien"};
    std::vector<std::string> utf8;
    for (const QString& name : names)
        utf8.push_back(name.toStdString());
    const std::vector<std::uint32_t> ranks =
        search::chineseOrderRanks(std::vector<std::string_view>(utf8.begin(), utf8.end()));
    // Guards the indexing below, which takes one rank for each name.
    QCOMPARE(ranks.size(), std::size_t(names.size()));

    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
    // Returns from the test before the collator is used, since a failed creation may leave it
    // null.
    QVERIFY(U_SUCCESS(status));
    // Takes each pair both ways and each name with itself, 11 × 11 = 121 comparisons, so the empty
    // name is covered as well.
    for (std::size_t a = 0; a < utf8.size(); ++a) {
        for (std::size_t b = 0; b < utf8.size(); ++b) {
            const UCollationResult icu = collator->compare(icu::UnicodeString::fromUTF8(utf8[a]),
                                                           icu::UnicodeString::fromUTF8(utf8[b]), status);
            // Ranks are unsigned, so they are compared rather than subtracted, which could wrap.
            // Equal ranks count as UCOL_EQUAL, so names that ICU tells apart, such as Anna and
            // anna, may not share one.
            const UCollationResult ours =
                ranks[a] < ranks[b] ? UCOL_LESS : (ranks[a] > ranks[b] ? UCOL_GREATER : UCOL_EQUAL);
            QVERIFY2(ours == icu, qPrintable(names[int(a)] + QStringLiteral(" / ") + names[int(b)]));
        }
    }
}

QTEST_GUILESS_MAIN(TestNameCollation)
#include "tst_namecollation.moc"

// The pinyin keys and the as-you-type match, without any window: a table of names and the
// queries a clerk types (initials, whole pinyin, mixes of both, surnames read otherwise than
// usual, characters with several readings, Latin names), each with the names it must find;
// and the readings a character is given.

#include <QtTest>

#include "search/PinyinIndex.h"
#include "search/PinyinReadings.h"

#include <string>
#include <vector>

namespace {

const QStringList Names = {
    "张三",   "赵四", "张三丰",   "王小明",  "李四", "曾国藩",  "单田芳",      "乐嘉",       "仇英",
    "区家麟", "解缙", "查良镛",   "朴树",    "盖聂", "覃振",    "尉迟恭",      "万俟卨",     "吕布",
    "银行家", "重庆", "长孙无忌", "Anna Li", "José", "O'Brien", "买买提·艾力", "ＫＥＶＩＮ", "李3",
};

QStringList found(const QString& typed)
{
    search::PinyinIndex index;
    for (const QString& name : Names)
        index.add(name.toStdString());
    const search::PinyinQuery query(typed.toStdString());
    std::vector<std::uint8_t> keeps;
    index.match(query, keeps);
    QStringList names;
    for (qsizetype i = 0; i < Names.size(); ++i) {
        // One name alone gives the answer the scan gives.
        if (bool(keeps[std::size_t(i)]) != index.matches(std::size_t(i), query))
            return {QStringLiteral("scan and single match disagree on ") + Names[i]};
        if (keeps[std::size_t(i)])
            names << Names[i];
    }
    return names;
}

QStringList readingsOf(char32_t character)
{
    QStringList readings;
    for (const std::string& reading : search::pinyinReadings(character))
        readings << QString::fromStdString(reading);
    return readings;
}

} // namespace

class TestPinyinIndex : public QObject {
    Q_OBJECT

private slots:
    void queriesFindTheirNames_data();
    void queriesFindTheirNames();
    void charactersHaveEveryReading_data();
    void charactersHaveEveryReading();
    void longNamesAndQueriesStayCorrect();
};

void TestPinyinIndex::queriesFindTheirNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");

    // Initials, whole pinyin, mixes, from any character of the name.
    QTest::newRow("initials") << "zs" << QStringList{"张三", "赵四", "张三丰", "长孙无忌"};
    QTest::newRow("initials from the second character") << "sf" << QStringList{"张三丰"};
    QTest::newRow("three initials") << "wxm" << QStringList{"王小明"};
    QTest::newRow("whole pinyin") << "zhangsan" << QStringList{"张三", "张三丰"};
    QTest::newRow("whole pinyin with a space") << "zhang san" << QStringList{"张三", "张三丰"};
    QTest::newRow("upper case") << "ZhangSan" << QStringList{"张三", "张三丰"};
    QTest::newRow("tone marks typed") << "zhāngsān" << QStringList{"张三", "张三丰"};
    QTest::newRow("whole then initial") << "zhangs" << QStringList{"张三", "张三丰", "长孙无忌"};
    QTest::newRow("initial then whole") << "zsan" << QStringList{"张三", "张三丰"};
    QTest::newRow("inside the name") << "xiaom" << QStringList{"王小明"};
    QTest::newRow("part of a syllable, typed on the way")
        << "zhan" << QStringList{"张三", "张三丰", "长孙无忌"};
    QTest::newRow("not from inside a syllable") << "angsan" << QStringList{};
    QTest::newRow("initials in the wrong order") << "sz" << QStringList{};
    QTest::newRow("more than the name holds") << "zsfx" << QStringList{};
    QTest::newRow("nothing typed") << "" << Names;
    QTest::newRow("spaces alone") << "   " << Names;

    // Characters, alone or with pinyin.
    QTest::newRow("one character") << "张" << QStringList{"张三", "张三丰"};
    QTest::newRow("characters inside") << "小明" << QStringList{"王小明"};
    QTest::newRow("character then initial") << "张s" << QStringList{"张三", "张三丰"};
    QTest::newRow("initial then character") << "z三" << QStringList{"张三", "张三丰"};
    QTest::newRow("a character no name has") << "钱" << QStringList{};

    // Surnames that read otherwise than the character usually does; both readings find them.
    QTest::newRow("曾 zeng") << "zengguofan" << QStringList{"曾国藩"};
    QTest::newRow("曾 ceng") << "ceng" << QStringList{"曾国藩"};
    QTest::newRow("单 shan") << "shantf" << QStringList{"单田芳"};
    QTest::newRow("单 dan") << "dantianfang" << QStringList{"单田芳"};
    QTest::newRow("乐 yue") << "yuejia" << QStringList{"乐嘉"};
    QTest::newRow("乐 le") << "lej" << QStringList{"乐嘉"};
    QTest::newRow("仇 qiu") << "qiuying" << QStringList{"仇英"};
    QTest::newRow("区 ou") << "oujl" << QStringList{"区家麟"};
    QTest::newRow("解 xie") << "xiejin" << QStringList{"解缙"};
    QTest::newRow("查 zha") << "zhaly" << QStringList{"查良镛"};
    QTest::newRow("朴 piao") << "piaoshu" << QStringList{"朴树"};
    QTest::newRow("盖 ge") << "genie" << QStringList{"盖聂"};
    QTest::newRow("覃 qin") << "qinzhen" << QStringList{"覃振"};
    QTest::newRow("尉迟 yuchi") << "yuchigong" << QStringList{"尉迟恭"};
    QTest::newRow("万俟 moqi") << "moqixie" << QStringList{"万俟卨"};
    QTest::newRow("长孙 zhangsun") << "zhangsunwj" << QStringList{"长孙无忌"};

    // Characters with several readings: every reading finds them.
    QTest::newRow("行 hang") << "yinhang" << QStringList{"银行家"};
    QTest::newRow("行 xing") << "yinxing" << QStringList{"银行家"};
    QTest::newRow("重 chong") << "chongqing" << QStringList{"重庆"};
    QTest::newRow("重 zhong") << "zhongqing" << QStringList{"重庆"};
    QTest::newRow("长 chang") << "changsun" << QStringList{"长孙无忌"};
    QTest::newRow("吕 lv") << "lvbu" << QStringList{"吕布"};
    QTest::newRow("吕 lu") << "lubu" << QStringList{"吕布"};
    QTest::newRow("吕 lü") << "lüb" << QStringList{"吕布"};

    // Latin names and digits.
    QTest::newRow("Latin name") << "anna" << QStringList{"Anna Li"};
    QTest::newRow("Latin name, case and space") << "ANNA L" << QStringList{"Anna Li"};
    QTest::newRow("Latin letters inside") << "nnal" << QStringList{"Anna Li"};
    QTest::newRow("accent left out") << "jose" << QStringList{"José"};
    QTest::newRow("accent typed") << "José" << QStringList{"José"};
    QTest::newRow("quote") << "o'b" << QStringList{"O'Brien"};
    QTest::newRow("full-width letters") << "kevin" << QStringList{"ＫＥＶＩＮ"};
    QTest::newRow("dot between the parts") << "mmtal" << QStringList{"买买提·艾力"};
    QTest::newRow("dot typed") << "提·艾" << QStringList{"买买提·艾力"};
    QTest::newRow("digit") << "l3" << QStringList{"李3"};
}

void TestPinyinIndex::queriesFindTheirNames()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    QCOMPARE(found(typed), names);
}

void TestPinyinIndex::charactersHaveEveryReading_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QStringList>("readings");

    // From ICU alone (the table does not hold them).
    QTest::newRow("张") << "张" << QStringList{"zhang"};
    QTest::newRow("李") << "李" << QStringList{"li"};
    QTest::newRow("女, ü") << "女" << QStringList{"nv", "nu"};
    // ICU's common reading and its surname reading, and the table's.
    QTest::newRow("曾") << "曾" << QStringList{"ceng", "zeng"};
    QTest::newRow("单") << "单" << QStringList{"dan", "shan", "chan"};
    QTest::newRow("仇") << "仇" << QStringList{"chou", "qiu"};
    QTest::newRow("区") << "区" << QStringList{"qu", "ou"};
    QTest::newRow("朴") << "朴" << QStringList{"pu", "piao", "po"};
    QTest::newRow("覃") << "覃" << QStringList{"tan", "qin"};
    QTest::newRow("行") << "行" << QStringList{"xing", "hang", "heng"};
    QTest::newRow("not Han") << "a" << QStringList{};
}

void TestPinyinIndex::charactersHaveEveryReading()
{
    QFETCH(QString, character);
    QFETCH(QStringList, readings);
    const char32_t c = character.toUcs4().front();
    QStringList got = readingsOf(c);
    QStringList expected = readings;
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
}

void TestPinyinIndex::longNamesAndQueriesStayCorrect()
{
    // 阿南 repeated takes "anan..." in very many ways (南 takes n, na or nan), so a query that
    // almost fits is only answered because the search remembers the splits that failed.
    std::string name;
    std::string typed;
    for (int i = 0; i < 100; ++i) {
        name += "阿南";
        typed += "an";
    }
    search::PinyinIndex index;
    index.add(name);
    index.add(name + "南");
    QVERIFY(index.matches(0, search::PinyinQuery(typed + "a")));
    // Two n together: no character of the first name starts with the second one.
    QVERIFY(!index.matches(0, search::PinyinQuery(typed + "n")));
    QVERIFY(index.matches(1, search::PinyinQuery(typed + "n")));
    QVERIFY(index.matches(1, search::PinyinQuery("nann")));
}

QTEST_GUILESS_MAIN(TestPinyinIndex)
#include "tst_pinyinindex.moc"

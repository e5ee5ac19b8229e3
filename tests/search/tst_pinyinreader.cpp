// The pinyin reader and its warm-up: keys made by a reader whose warm-up has not started, by
// one while its warm-up runs and by one after it has ended find the same names; the warm-up
// reads every character as a reader without one does; threads asking at once, beside a
// warm-up or not, get the same readings; a reader whose warm-up still runs goes cleanly; and
// the process's own reader warms up when asked, once.

#include <QtTest>

#include "search/PinyinIndex.h"
#include "search/PinyinReader.h"
#include "search/PinyinReadings.h"

#include <string>
#include <thread>
#include <vector>

namespace {

// The block the warm-up reads, and characters around and outside it: Latin, digits, 〇, CJK
// Extension A and B, a compatibility ideograph, a surrogate's code point.
std::vector<char32_t> charactersToRead()
{
    std::vector<char32_t> characters{U'a',  U'Z',  U'7',  U'·',  U'〇', U'㐀',
                                     U'䶵', U'𠮷', U'𪚥', U'豈', U'丿', 0xD800};
    for (char32_t c = 0x4DF0; c <= 0xA00F; ++c)
        characters.push_back(c);
    return characters;
}

using Readings = std::vector<std::vector<std::string>>;

Readings readAll(search::PinyinReader& reader, const std::vector<char32_t>& characters)
{
    Readings readings;
    readings.reserve(characters.size());
    for (const char32_t c : characters)
        readings.push_back(reader.readings(c));
    return readings;
}

// What a reader that never warms up gives for charactersToRead(), read once for every test.
const Readings& coldReadings()
{
    static const Readings readings = [] {
        search::PinyinReader cold;
        return readAll(cold, charactersToRead());
    }();
    return readings;
}

// The first character whose readings differ, for the failure message; empty when none does.
QString firstDifference(const std::vector<char32_t>& characters, const Readings& got,
                        const Readings& expected)
{
    if (got.size() != expected.size())
        return QStringLiteral("%1 readings, %2 expected").arg(got.size()).arg(expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i]) {
            const char32_t c = characters[i];
            return QStringLiteral("U+%1 (%2)")
                .arg(uint(c), 4, 16, QLatin1Char('0'))
                .arg(QString::fromUcs4(&c, 1));
        }
    return {};
}

const char* const Names[] = {"张三",   "赵四",   "张三丰", "王小明", "曾国藩",   "单田芳", "乐嘉",
                             "仇英",   "区家麟", "解缙",   "查良镛", "朴树",     "覃振",   "尉迟恭",
                             "万俟卨", "吕布",   "银行家", "重庆",   "长孙无忌", "欧阳修", "Anna Li",
                             "José",   "李3",    "𠮷田",   "㐀明"};
const char* const Queries[] = {"zs",    "zhangsan", "zsf",  "xiaom", "zeng",  "shan", "yue", "qiu", "ou",
                               "xie",   "zha",      "piao", "qin",   "yuchi", "moqi", "lv",  "lu",  "hang",
                               "chong", "zhangs",   "oy",   "anna",  "jose",  "3",    "张",  "明"};

// For every query, the names it finds, with keys made by the reader.
QStringList namesFound(search::PinyinReader& reader)
{
    search::PinyinIndex index(reader);
    for (const char* name : Names)
        index.add(name);
    std::vector<std::uint8_t> keeps;
    QStringList found;
    for (const char* typed : Queries) {
        index.match(search::PinyinQuery(typed), keeps);
        QStringList names;
        for (std::size_t i = 0; i < keeps.size(); ++i)
            if (keeps[i])
                names << QString::fromUtf8(Names[i]);
        found << QStringLiteral("%1: %2").arg(QString::fromUtf8(typed), names.join(QLatin1Char(' ')));
    }
    return found;
}

} // namespace

class TestPinyinReader : public QObject {
    Q_OBJECT

private slots:
    void keysAreTheSameBeforeDuringAndAfterTheWarmUp();
    void warmUpReadsAsAColdReaderDoes();
    void threadsAskingAtOnceGetTheSameReadings_data();
    void threadsAskingAtOnceGetTheSameReadings();
    void readerGoesWhileItsWarmUpRuns();
    void processReaderWarmsUpOnce();
};

void TestPinyinReader::keysAreTheSameBeforeDuringAndAfterTheWarmUp()
{
    search::PinyinReader cold;
    const QStringList before = namesFound(cold);
    QVERIFY(!cold.warmedUp());
    QVERIFY(before.contains(QStringLiteral("zs: 张三 赵四 张三丰 长孙无忌")));
    QVERIFY(before.contains(QStringLiteral("yuchi: 尉迟恭")));
    QVERIFY(before.contains(QStringLiteral("明: 王小明 㐀明")));

    search::PinyinReader reader;
    reader.startWarmUp();
    const QStringList during = namesFound(reader); // the block takes the warm-up far longer
    reader.waitForWarmUp();
    QVERIFY(reader.warmedUp());
    const QStringList after = namesFound(reader);

    QCOMPARE(during, before);
    QCOMPARE(after, before);
}

void TestPinyinReader::warmUpReadsAsAColdReaderDoes()
{
    const std::vector<char32_t> characters = charactersToRead();
    const Readings& expected = coldReadings();
    QCOMPARE(expected[std::size_t(U'张' - 0x4DF0) + 12], std::vector<std::string>{"zhang"});

    search::PinyinReader warm;
    warm.startWarmUp();
    warm.waitForWarmUp();
    QVERIFY(warm.warmedUp());
    const Readings got = readAll(warm, characters);
    const QString difference = firstDifference(characters, got, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestPinyinReader::threadsAskingAtOnceGetTheSameReadings_data()
{
    QTest::addColumn<bool>("withWarmUp");
    QTest::newRow("no warm-up") << false;
    QTest::newRow("beside a running warm-up") << true;
}

void TestPinyinReader::threadsAskingAtOnceGetTheSameReadings()
{
    QFETCH(bool, withWarmUp);
    const std::vector<char32_t> characters = charactersToRead();
    const Readings& expected = coldReadings();

    search::PinyinReader shared;
    if (withWarmUp)
        shared.startWarmUp();
    Readings first;
    Readings second;
    std::thread one([&] { first = readAll(shared, characters); });
    std::thread other([&] { second = readAll(shared, characters); });
    one.join();
    other.join();

    QString difference = firstDifference(characters, first, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    difference = firstDifference(characters, second, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Asked again once all is done (from the warm-up's block where it ran): still the same.
    shared.waitForWarmUp();
    QCOMPARE(shared.warmedUp(), withWarmUp);
    difference = firstDifference(characters, readAll(shared, characters), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestPinyinReader::readerGoesWhileItsWarmUpRuns()
{
    for (int i = 0; i < 3; ++i) {
        search::PinyinReader reader;
        reader.startWarmUp();
        QCOMPARE(reader.readings(U'曾'), (std::vector<std::string>{"ceng", "zeng"}));
    } // destroyed with its warm-up part way through the block: it stops and is waited for
    search::PinyinReader neverStarted;
    neverStarted.waitForWarmUp(); // at once
    QVERIFY(!neverStarted.warmedUp());
    QCOMPARE(neverStarted.warmUpTime(), std::chrono::steady_clock::duration::zero());
}

void TestPinyinReader::processReaderWarmsUpOnce()
{
    search::PinyinReader& reader = search::processPinyinReader();
    QVERIFY(!reader.warmedUp());
    QCOMPARE(search::pinyinReadings(U'单'), (std::vector<std::string>{"dan", "shan", "chan"}));
    search::startPinyinWarmUp();
    search::startPinyinWarmUp(); // does nothing
    reader.waitForWarmUp();
    QVERIFY(reader.warmedUp());
    const std::chrono::steady_clock::duration took = reader.warmUpTime();
    QVERIFY(took > std::chrono::steady_clock::duration::zero());
    search::startPinyinWarmUp();
    reader.waitForWarmUp();
    QCOMPARE(reader.warmUpTime(), took); // no second warm-up ran
    QCOMPARE(search::pinyinReadings(U'单'), (std::vector<std::string>{"dan", "shan", "chan"}));
    QCOMPARE(&search::pinyinReadings(U'单'), &reader.readings(U'单'));
}

QTEST_GUILESS_MAIN(TestPinyinReader)
#include "tst_pinyinreader.moc"

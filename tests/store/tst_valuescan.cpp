// The reader's short ways: the plain forms of whole numbers, scores and dates read straight from
// the bytes give what the general conversion gives (or leave the text to it), the quick test of
// UTF-8 passes nothing that the full check refuses, and a file whose bytes the window leaves
// unchecked is refused for a fault in any value, with the error that a read from memory gives.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include "support/StoreTestSupport.h"

#include "store/AdoXml.h"
#include "store/StoreError.h"
#include "store/TextWindow.h"
#include "store/Utf8Check.h"
#include "store/ValueScan.h"
#include "store/ValueText.h"

#include <cstring>
#include <string>

Q_DECLARE_METATYPE(std::string)

namespace {

// 64 bytes to read from wherever the text stands, as the scanner's window has them.
struct Padded {
    char bytes[64];
    explicit Padded(const std::string& text)
    {
        std::memset(bytes, 'x', sizeof bytes);
        std::memcpy(bytes, text.data(), text.size());
    }
};

std::string tableWithValue(const std::string& name, int rows, int faultyRow)
{
    std::string file = testsupport::idAndTextTableHead("名字", 255);
    for (int row = 1; row <= rows; ++row)
        file += "\t<z:row id='" + std::to_string(row) + "' 名字='" + (row == faultyRow ? name : "张伟") +
                "'/>\r\n";
    return file + "</rs:data>\r\n</xml>";
}

} // namespace

class tst_ValueScan : public QObject {
    Q_OBJECT

private slots:
    void plainFormsReadAsTheGeneralConversion_data();
    void plainFormsReadAsTheGeneralConversion();
    void quickUtf8TestPassesOnlyWellFormedText_data();
    void quickUtf8TestPassesOnlyWellFormedText();
    void shortValueEndWithinSixtyFourBytes();
    void faultInAValueOfAnUncheckedWindow_data();
    void faultInAValueOfAnUncheckedWindow();
};

void tst_ValueScan::plainFormsReadAsTheGeneralConversion_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("plainInteger");
    QTest::addColumn<bool>("plainDecimal");
    QTest::addColumn<bool>("plainDate");
    QTest::newRow("digit") << std::string("7") << true << true << false;
    QTest::newRow("negative") << std::string("-42") << true << true << false;
    QTest::newRow("minus zero") << std::string("-0") << true << true << false;
    QTest::newRow("leading zeros") << std::string("007") << true << true << false;
    QTest::newRow("18 digits") << std::string("999999999999999999") << true << false << false;
    QTest::newRow("19 digits") << std::string("1234567890123456789") << false << false << false;
    QTest::newRow("minus 18 digits") << std::string("-999999999999999999") << true << false << false;
    QTest::newRow("plus") << std::string("+5") << false << false << false;
    QTest::newRow("score") << std::string("87.5") << false << true << false;
    QTest::newRow("15 digits") << std::string("1234567.89012345") << false << true << false;
    QTest::newRow("16 digits") << std::string("1234567.890123456") << false << false << false;
    QTest::newRow("point first") << std::string(".5") << false << false << false;
    QTest::newRow("point last") << std::string("5.") << false << false << false;
    QTest::newRow("two points") << std::string("1.2.3") << false << false << false;
    QTest::newRow("exponent") << std::string("1e3") << false << false << false;
    QTest::newRow("minus only") << std::string("-") << false << false << false;
    QTest::newRow("empty") << std::string() << false << false << false;
    QTest::newRow("space") << std::string(" 5") << false << false << false;
    QTest::newRow("date") << std::string("2010-06-30T00:00:00") << false << false << true;
    QTest::newRow("end of a leap day") << std::string("2024-02-29T23:59:59") << false << false << true;
    QTest::newRow("no leap day") << std::string("2023-02-29T00:00:00") << false << false << false;
    QTest::newRow("century leap day") << std::string("2000-02-29T00:00:00") << false << false << true;
    QTest::newRow("no century leap day") << std::string("1900-02-29T00:00:00") << false << false << false;
    QTest::newRow("month 13") << std::string("2010-13-01T00:00:00") << false << false << false;
    QTest::newRow("day 31 of June") << std::string("2010-06-31T00:00:00") << false << false << false;
    QTest::newRow("hour 24") << std::string("2010-06-30T24:00:00") << false << false << false;
    QTest::newRow("second 60") << std::string("2010-06-30T12:00:60") << false << false << false;
    QTest::newRow("date only") << std::string("2010-06-30") << false << false << false;
    QTest::newRow("fraction") << std::string("2010-06-30T00:00:00.5") << false << false << false;
    QTest::newRow("letter in a date") << std::string("2010-06-3xT00:00:00") << false << false << false;
}

// Where a short way takes a text, the value is the general conversion's; where it does not, the
// general conversion decides (some of these it takes, in another spelling).
void tst_ValueScan::plainFormsReadAsTheGeneralConversion()
{
    QFETCH(std::string, text);
    QFETCH(bool, plainInteger);
    QFETCH(bool, plainDecimal);
    QFETCH(bool, plainDate);

    long long integer = 0;
    QCOMPARE(store::scan::parsePlainInteger(text.data(), text.size(), integer), plainInteger);
    if (plainInteger) {
        std::int64_t general = 0;
        QVERIFY(store::valuetext::parseInt64(text, general));
        QCOMPARE(integer, general);
    }

    double decimal = 0;
    QCOMPARE(store::scan::parsePlainDecimal(text.data(), text.size(), decimal), plainDecimal);
    if (plainDecimal) {
        double general = 0;
        QVERIFY(store::valuetext::parseDouble(text, general));
        QCOMPARE(std::memcmp(&decimal, &general, sizeof decimal), 0); // the same bits, sign included
    }

    store::scan::PlainDate date{};
    QCOMPARE(store::scan::parsePlainDate(text.data(), text.size(), date), plainDate);
    store::DateTime general;
    const bool generalDate = store::valuetext::parseDateTime(text, general, false);
    if (plainDate) {
        QVERIFY(generalDate);
        QCOMPARE(
            store::DateTime({date.year, date.month, date.day, date.hour, date.minute, date.second, 0, 0}),
            general);
    } else if (text.size() == 19) {
        QVERIFY(!generalDate); // the written form: what the short way refuses is no date at all
    }
}

void tst_ValueScan::quickUtf8TestPassesOnlyWellFormedText_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("plain");
    QTest::newRow("empty") << std::string() << true;
    QTest::newRow("ascii") << std::string("Room 12") << true;
    QTest::newRow("chinese") << std::string("北京市海淀区学院路") << true;
    QTest::newRow("32 bytes") << std::string("北京市海淀区学院路12号") << true;
    QTest::newRow("cut at the end") << std::string("张伟\xE5\xBC") << false;
    QTest::newRow("lead at the end") << std::string("abc\xE5") << false;
    QTest::newRow("continuation alone") << std::string("a\x80z") << false;
    QTest::newRow("extra continuation") << std::string("\xE5\xBC\xA0\x80") << false;
    QTest::newRow("lead for lead") << std::string("\xE5\xE5\xBC\xA0") << false;
    QTest::newRow("surrogate") << std::string("\xED\xA0\x80") << false;
    QTest::newRow("overlong") << std::string("\xE0\x80\x80") << false;
    QTest::newRow("two bytes") << std::string("caf\xC3\xA9") << false;
    QTest::newRow("four bytes") << std::string("\xF0\x9F\x98\x80") << false;
    QTest::newRow("byte FF") << std::string("a\xFF") << false;
    QTest::newRow("U+FFFF") << std::string("\xEF\xBF\xBF") << true;
    QTest::newRow("fault in the second half") << std::string("北京市海淀区学院路12\xE5\x80") << false;
    QTest::newRow("40 bytes") << std::string("上海市浦东新区人民大道123号") << true;
    QTest::newRow("63 bytes") << std::string("北京市海淀区学院路北京市海淀区学院路北京市") << true;
    QTest::newRow("fault past 32 bytes") << std::string("北京市海淀区学院路北京市\xE5\x80") << false;
    QTest::newRow("lead in the last byte of 63")
        << std::string("北京市海淀区学院路北京市海淀区学院路北京ab\xE5") << false;
    QTest::newRow("lead in the next to last byte of 63")
        << std::string("北京市海淀区学院路北京市海淀区学院路北京a\xE5\xAD") << false;
}

// The quick test answers true only for well-formed text, at every length up to 63 bytes, with
// whatever stands after the text, in each width the processor has.
void tst_ValueScan::quickUtf8TestPassesOnlyWellFormedText()
{
    QFETCH(std::string, text);
    QFETCH(bool, plain);
    QVERIFY(text.size() < 64);
    const Padded padded(text);
    const auto isPlain = [&padded](std::size_t size, bool wide) {
#if defined(QUILLON_SCAN_AVX2)
        if (wide)
            return store::scan::Avx2Steps::isPlainUtf8(padded.bytes, size);
#endif
        (void)wide;
        return store::scan::Sse2Steps::isPlainUtf8(padded.bytes, size);
    };
    for (const bool wide : {false, true}) {
        if (wide && !store::scan::setWidthForTesting(store::scan::Width::Avx2))
            continue; // the processor does not have AVX2
        store::scan::resetWidthForTesting();
        QCOMPARE(isPlain(text.size(), wide), plain);
        if (plain)
            QVERIFY(store::utf8::isValid(text));
        for (std::size_t size = 0; size <= text.size(); ++size) {
            if (isPlain(size, wide))
                QVERIFY2(store::utf8::isValid(std::string_view(text).substr(0, size)),
                         QByteArray::number(qulonglong(size)));
        }
    }
}

// The end of a short value: its quote within 64 bytes with no '&' or '<' before it, wherever
// the quote stands and whatever stands after it; ASCII told from text with other bytes.
void tst_ValueScan::shortValueEndWithinSixtyFourBytes()
{
    for (const bool wide : {false, true}) {
        if (wide && !store::scan::setWidthForTesting(store::scan::Width::Avx2))
            continue;
        store::scan::resetWidthForTesting();
        for (const char stop : {'\'', '&', '<'}) {
            for (std::size_t at = 0; at < 70; ++at) {
                for (const bool chinese : {false, true}) {
                    char bytes[160];
                    std::memset(bytes, 'a', sizeof bytes);
                    if (chinese && at >= 3)
                        std::memcpy(bytes + at - 3, "\xE5\xAD\xA6", 3); // 学 just before the stop
                    bytes[at] = stop;
                    bytes[at + 5] = '\''; // a quote after it, which a stop before hides
                    bool ascii = false;
                    const char* found = nullptr;
#if defined(QUILLON_SCAN_AVX2)
                    if (wide)
                        found = store::scan::Avx2Steps::findShortEnd(bytes, '\'', ascii);
#endif
                    if (!wide)
                        found = store::scan::Sse2Steps::findShortEnd(bytes, '\'', ascii);
                    const std::string where = std::string(1, stop) + " at " + std::to_string(at) +
                                              (chinese ? " after 学" : "") + (wide ? " (AVX2)" : "");
                    const bool ends = stop == '\'' && at < 64;
                    QVERIFY2(found == (ends ? bytes + at : nullptr), where.c_str());
                    if (ends)
                        QVERIFY2(ascii == !(chinese && at >= 3), where.c_str());
                }
            }
        }
    }
}

void tst_ValueScan::faultInAValueOfAnUncheckedWindow_data()
{
    QTest::addColumn<std::string>("name");
    QTest::newRow("short value") << std::string("张\xE4\xBC");
    QTest::newRow("surrogate") << std::string("\xED\xA0\x80");
    QTest::newRow("long value") << std::string("北京市海淀区学院路北京市海淀区学院路\xFF");
    QTest::newRow("value of 40 bytes, cut in its last character")
        << std::string("北京市海淀区学院路北京市\xE5\x80");
    QTest::newRow("value with a reference") << std::string("&amp;\xC3");
}

// The window onto a file checks no UTF-8: a fault in a value far into the file is still refused,
// with the error (and its byte) that the read of the same bytes from memory gives.
void tst_ValueScan::faultInAValueOfAnUncheckedWindow()
{
    QFETCH(std::string, name);
    const std::string bytes = tableWithValue(name, 3000, 2500);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("t.xml"));
    QVERIFY(testsupport::writeAll(path, QByteArray::fromStdString(bytes)));

    std::string fromMemory, fromFile;
    try {
        store::readTable(bytes, "t.xml");
    } catch (const store::StoreError& error) {
        fromMemory = error.problem();
    }
    try {
        store::readTableFile(path.toStdString());
    } catch (const store::StoreError& error) {
        fromFile = error.problem();
    }
    QVERIFY(fromMemory.find("invalid UTF-8 at byte offset") != std::string::npos);
    QCOMPARE(fromFile, fromMemory);

    // The same file with good text there reads whole.
    QVERIFY(testsupport::writeAll(path, QByteArray::fromStdString(tableWithValue("张伟", 3000, 2500))));
    QCOMPARE(store::readTableFile(path.toStdString()).rows.size(), std::size_t(3000));
}

QTEST_APPLESS_MAIN(tst_ValueScan)
#include "tst_valuescan.moc"

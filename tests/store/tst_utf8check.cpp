// The UTF-8 check of table files: well-formed text passes whatever its length; each kind of
// fault is found at its offset wherever it stands against the 32-byte blocks that the check
// works in (inside a block, across two, in the padded rest at the end).

#include <QObject>
#include <QTest>

#include "store/Utf8Check.h"

#include <string>

Q_DECLARE_METATYPE(std::string)

namespace {

const std::string kChinese = "学生名册"; // three bytes a character

// `fault` after `lead` bytes of text: ASCII and Chinese mixed, so that blocks hold both.
std::string textWithFaultAt(std::size_t lead, const std::string& fault)
{
    std::string text;
    while (text.size() + kChinese.size() <= lead)
        text += text.size() % 2 == 0 ? kChinese : std::string("ab");
    text.append(lead - text.size(), 'x');
    return text + fault + " tail 名册";
}

} // namespace

class tst_utf8check : public QObject {
    Q_OBJECT

private slots:
    void wellFormedTextPasses()
    {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(store::utf8::firstInvalid(text), std::string::npos);
            text += i % 3 == 0 ? kChinese
                               : (i % 3 == 1 ? std::string("\xF0\x9F\x98\x80 ") : std::string("\xC3\xA9\t"));
        }
        QVERIFY(store::utf8::isValid("\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xED\x9F\xBF\xE0\xA0\x80\xF0\x90\x80\x80"));
    }

    // NUL and the other control characters are well-formed UTF-8, in a block and in the rest
    // after the last block: where a table file may hold them is the reader's business.
    void controlCharactersPass()
    {
        for (std::size_t lead : {0, 1, 15, 16, 31, 32, 33, 63, 64, 100}) {
            const std::string text = textWithFaultAt(lead, std::string("\0\x01\x1F\x7F", 4));
            QCOMPARE(store::utf8::firstInvalid(text), std::string::npos);
        }
    }

    void faultFound_data()
    {
        QTest::addColumn<std::string>("fault");
        QTest::newRow("continuation without a lead") << std::string("\x80");
        QTest::newRow("lead without continuation") << std::string("\xE5"
                                                                  "a");
        QTest::newRow("three-byte lead, one continuation") << std::string("\xE5\xAD"
                                                                          "a");
        QTest::newRow("overlong two bytes") << std::string("\xC0\xAF");
        QTest::newRow("overlong three bytes") << std::string("\xE0\x80\xAF");
        QTest::newRow("overlong four bytes") << std::string("\xF0\x80\x80\xAF");
        QTest::newRow("surrogate") << std::string("\xED\xA0\x80");
        QTest::newRow("past U+10FFFF") << std::string("\xF4\x90\x80\x80");
        QTest::newRow("lead never used") << std::string("\xF8\x88\x80\x80\x80");
    }
    void faultFound()
    {
        QFETCH(std::string, fault);
        for (std::size_t lead : {0, 1, 15, 16, 29, 30, 31, 32, 33, 63, 64, 100}) {
            const std::string text = textWithFaultAt(lead, fault);
            QCOMPARE(store::utf8::firstInvalid(text), lead);
        }
    }

    // A sequence cut off by the end of the text, in each of the last positions of a block.
    void cutOffAtTheEnd()
    {
        for (const std::string cut : {"\xE5", "\xE5\xAD", "\xF0\x9F\x98", "\xC3"}) {
            for (std::size_t lead = 25; lead <= 40; ++lead) {
                const std::string text = std::string(lead, 'a') + cut;
                QCOMPARE(store::utf8::firstInvalid(text), lead);
            }
        }
    }

    void append()
    {
        std::string out;
        for (char32_t c : {U'A', U'\u00E9', U'\u4E2D', U'\U0001F600', U'\U0010FFFF'})
            store::utf8::append(out, c);
        QCOMPARE(out, std::string("A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"));
    }
};

QTEST_GUILESS_MAIN(tst_utf8check)
#include "tst_utf8check.moc"

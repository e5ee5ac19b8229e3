// Control characters in table files: found wherever they stand against the 16-byte steps of
// the search; told apart inside attribute values (taken) and anywhere else (refused); and put
// in their two-byte form for the XML parser and back without loss.

#include <QObject>
#include <QTest>

#include "store/ControlCharacters.h"
#include "store/Utf8Check.h"

#include <string>

Q_DECLARE_METATYPE(std::string)

namespace controls = store::controls;

namespace {

// Every control character, NUL first.
std::string allControls()
{
    std::string out;
    for (char c = 0; c < 0x20; ++c) {
        if (c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    }
    return out;
}

} // namespace

class tst_controlcharacters : public QObject {
    Q_OBJECT

private slots:
    void firstFindsEachControl()
    {
        for (char control : allControls()) {
            for (std::size_t lead : {0, 1, 15, 16, 17, 31, 32, 33, 47, 100}) {
                // TAB, CR, LF and bytes of Chinese text around it are no control characters.
                std::string text;
                while (text.size() < lead)
                    text += text.size() % 3 == 0 ? std::string("\t\r\n") : std::string("名");
                text.resize(lead, 'a');
                text.push_back(control);
                text += "\t名册 tail";
                QCOMPARE(controls::first(text), lead);
            }
        }
        QCOMPARE(controls::first("\t\r\n 学生\x7F\xC2\x85 tab\tand more text than one block"),
                 std::string::npos);
    }

    void outsideValues_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("offset"); // -1: every control stands in a value
        const std::string x(1, '\x01');
        const std::string nul(1, '\0');
        QTest::newRow("in values") << "<a b='" + x + "' c=\"" + nul + "'>\"><d e='x" + x + "'/></a>" << -1;
        QTest::newRow("markup characters in a value")
            << "<a b='<!-- " + x + " -->'/><c d=\"<?" + nul + "?>\"/>" << -1;
        QTest::newRow("text between elements") << "<a>" + x + "</a>" << 3;
        QTest::newRow("NUL before the root") << nul + "<a/>" << 0;
        QTest::newRow("after the root") << "<a b='" + x + "'/>\r\n" + nul << 12;
        QTest::newRow("element name") << "<a" + x + " b='1'/>" << 2;
        QTest::newRow("between attributes") << "<a b='1'" + x + " c='2'/>" << 8;
        QTest::newRow("end tag") << "<a></a" + x + ">" << 6;
        QTest::newRow("comment") << "<a><!-- " + x + " --></a>" << 8;
        QTest::newRow("comment holding a quote") << "<a><!-- ' --><b c='" + x + "'/>" + x + "</a>" << 23;
        QTest::newRow("CDATA") << "<a><![CDATA[ '" + x + "' ]]></a>" << 14;
        QTest::newRow("declaration") << "<?xml version='1.0" + x + "'?><a/>" << 18;
        QTest::newRow("doctype literal") << "<!DOCTYPE a SYSTEM '" + x + "'><a/>" << 20;
        QTest::newRow("after a doctype subset")
            << "<!DOCTYPE a [<!ENTITY e '>'>]><a b='" + x + "'>" + x + "</a>" << 39;
        QTest::newRow("value never closed") << "<a b='" + x << -1;
    }
    void outsideValues()
    {
        QFETCH(std::string, text);
        QFETCH(int, offset);
        QCOMPARE(controls::firstOutsideValues(text), offset < 0 ? std::string::npos : std::size_t(offset));
    }

    void protectAndRestore()
    {
        const std::string text =
            "<a b='" + allControls() + "\t名\r\n' c='" + std::string(1, '\0') + "x'/>\x1F";
        std::string protectedText;
        QCOMPARE(controls::protect(text, protectedText), allControls().size() + 2);
        QCOMPARE(controls::first(protectedText), std::string::npos);
        QVERIFY(protectedText.find('\0') == std::string::npos);
        QCOMPARE(controls::countProtected(protectedText), allControls().size() + 2);
        QCOMPARE(controls::restored(protectedText), text);
        // Offsets past a control in the protected text map back to the text.
        const std::size_t c = text.find(" c=");
        QCOMPARE(controls::originalOffset(protectedText, protectedText.find(" c=")), c);
        QCOMPARE(controls::originalOffset(protectedText, 0), std::size_t(0));

        // Text without control characters comes back as it is, without a copy.
        std::string scratch;
        const std::string plain = "学生 名册\t";
        QCOMPARE(controls::restore(plain, scratch).data(), plain.data());
        // The two-byte form is nothing that checked text holds.
        QVERIFY(!store::utf8::isValid(protectedText));
    }
};

QTEST_GUILESS_MAIN(tst_controlcharacters)
#include "tst_controlcharacters.moc"

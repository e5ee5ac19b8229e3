// The writer's plain rows, which it formats straight into its output buffer: texts of every
// length up to and past the sizes it treats apart, with markup at every position, escaped as a
// plain reference escaping gives them; start tags broken where the line rule says, also across the
// chunks of a table of some megabytes and for a column whose name is longer than a field's room;
// and a sink that fails part way, or a value that cannot be written, ends the write with that
// error and nothing more handed on.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QObject>
#include <QTest>

#include "store/AdoXml.h"
#include "store/ColumnTable.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using store::ColumnType;
using store::DateTime;
using store::ErrorKind;
using store::StoreError;
using store::Table;
using store::Value;

namespace {

// The five markup characters as the format's references, every other byte as it is.
std::string referenceEscaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&#x26;";
            break;
        case '\'':
            out += "&#x27;";
            break;
        case '"':
            out += "&#x22;";
            break;
        case '<':
            out += "&#x3c;";
            break;
        case '>':
            out += "&#x3e;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// A plain row laid out by the rule, attribute by attribute: a line counts the line end before it,
// and once it holds 110 bytes the next attribute goes on a new line after two tabs.
std::string referenceRow(const std::vector<std::string>& names, const std::vector<std::string>& texts,
                         const std::vector<bool>& present)
{
    std::string out = "\t<z:row";
    std::size_t lineStart = 0;
    const std::size_t counted = 2;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (!present[c])
            continue;
        if (out.size() - lineStart + counted >= 110) {
            out += "\r\n";
            lineStart = out.size();
            out += "\t\t";
        }
        out += " " + names[c] + "='" + texts[c] + "'";
    }
    return out + "/>\r\n";
}

std::string dataSection(const std::string& written)
{
    const std::string start = "<rs:data>\r\n";
    const std::size_t from = written.find(start);
    const std::size_t to = written.rfind("</rs:data>");
    if (from == std::string::npos || to == std::string::npos || to < from)
        return {};
    return written.substr(from + start.size(), to - from - start.size());
}

store::Column column(const std::string& name, ColumnType type)
{
    store::Column c;
    c.name = c.xmlName = name;
    c.type = type;
    return c;
}

// Texts of every length from 0 to 80 bytes: plain, and with one markup character at each
// position; some with a Chinese character, whose bytes are 0x80 and above.
std::vector<std::string> everyText()
{
    const char markup[] = {'&', '\'', '"', '<', '>'};
    std::vector<std::string> texts;
    for (std::size_t length = 0; length <= 80; ++length) {
        std::string plain;
        for (std::size_t i = 0; i < length; ++i)
            plain.push_back(static_cast<char>('a' + i % 26));
        texts.push_back(plain);
        for (std::size_t at = 0; at < length; ++at) {
            std::string marked = plain;
            marked[at] = markup[(length + at) % 5];
            texts.push_back(marked);
        }
        if (length >= 3)
            texts.push_back("张" + plain.substr(3));
    }
    return texts;
}

// A table of eight columns: texts short and long, a whole number, a date, a boolean, a score,
// and a column whose name is longer than the writer takes room for at once; one field in seven
// null. With it, its rows as the reference lays them out.
struct SampleTable {
    Table table;
    std::string expectedData;
};

const SampleTable& sampleTable(int rows)
{
    static std::map<int, SampleTable> made;
    if (const auto found = made.find(rows); found != made.end())
        return found->second;
    SampleTable sample;
    const std::vector<std::string> names{
        "id", "名字", "家庭地址", "出生年月日", "在校", "分数", "名" + std::string(5000, 'n'), "备注"};
    const ColumnType types[] = {ColumnType::Int32,    ColumnType::Text,    ColumnType::Text,
                                ColumnType::DateTime, ColumnType::Boolean, ColumnType::Double,
                                ColumnType::Text,     ColumnType::Text};
    for (std::size_t c = 0; c < names.size(); ++c)
        sample.table.schema.columns.push_back(column(names[c], types[c]));
    const std::vector<std::string> texts = everyText();
    for (int i = 0; i < rows; ++i) {
        const std::string& text = texts[std::size_t(i) % texts.size()];
        const std::string address = "北京市海淀区学院路" + std::to_string(i) + "号<" + text + ">";
        const std::string remark = i % 97 == 0 ? std::string(3000 + i % 500, 'x') + "&" : text;
        const DateTime birth{1990 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60, 0, 0};
        char birthText[32];
        std::snprintf(birthText, sizeof birthText, "%04d-%02d-%02dT%02d:%02d:%02d", birth.year, birth.month,
                      birth.day, birth.hour, birth.minute, birth.second);
        const double score = (i % 201) / 2.0;
        const std::string scoreText = std::to_string(i % 201 / 2) + (i % 201 % 2 ? ".5" : "");
        std::vector<Value> values{Value::integer(i - 500),        Value::text(text),
                                  Value::text(address),           Value::dateTime(birth),
                                  Value::boolean(i % 3 == 0),     Value::real(score),
                                  Value::text(text.substr(0, 5)), Value::text(remark)};
        const std::vector<std::string> written{std::to_string(i - 500),
                                               referenceEscaped(text),
                                               referenceEscaped(address),
                                               birthText,
                                               i % 3 == 0 ? "True" : "False",
                                               scoreText,
                                               referenceEscaped(text.substr(0, 5)),
                                               referenceEscaped(remark)};
        std::vector<bool> present(values.size(), true);
        for (std::size_t c = 0; c < values.size(); ++c) {
            if ((i + int(c)) % 7 == 0) {
                values[c] = Value();
                present[c] = false;
            }
        }
        sample.expectedData += referenceRow(names, written, present);
        sample.table.rows.emplace_back(std::move(values));
    }
    return made.emplace(rows, std::move(sample)).first->second;
}

} // namespace

class TestTableWriter : public QObject {
    Q_OBJECT

private slots:
    // One text column with every text: the column keeps its texts in an arena (too many
    // distinct ones for a dictionary), and each row reads as the reference escaping writes it.
    void textsOfEveryLength()
    {
        Table table;
        table.schema.columns.push_back(column("t", ColumnType::Text));
        std::string expected;
        for (const std::string& text : everyText()) {
            table.rows.emplace_back(std::vector<Value>{Value::text(text)});
            expected += "\t<z:row t='" + referenceEscaped(text) + "'/>\r\n";
        }
        QCOMPARE(store::ColumnTable::fromRows(table).column(0).storage(), store::ColumnValues::Storage::Text);
        const std::string written = store::writeTable(table, "texts.xml");
        QCOMPARE(dataSection(written), expected);
        QCOMPARE(store::readTable(written, "again.xml").rows.size(), table.rows.size());
    }

    // Rows of many fields, each start tag broken by the line rule; tables of one chunk and of
    // many (the rows then cross from one buffer into the next), with texts longer than the room a
    // row takes and a column name longer than a field's room.
    void rowsLaidOutByTheLineRule_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("one chunk") << 300;
        QTest::newRow("many chunks") << 30000;
    }
    void rowsLaidOutByTheLineRule()
    {
        QFETCH(int, rows);
        const SampleTable& sample = sampleTable(rows);
        std::string streamed;
        int chunks = 0;
        store::writeTable(sample.table, "sample.xml", [&](std::string_view chunk) {
            ++chunks;
            streamed.append(chunk);
        });
        QVERIFY2(rows < 1000 || chunks > 4, std::to_string(chunks).c_str());
        const std::string data = dataSection(streamed);
        QCOMPARE(data.size(), sample.expectedData.size());
        QVERIFY(data == sample.expectedData);
        QCOMPARE(streamed, store::writeTable(sample.table, "sample.xml"));
    }

    // What the sink throws at a chunk ends the write with it, the chunks before it as they were
    // made, and no chunk after it.
    void sinkFailingPartWay_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<bool>("throwsStoreError");
        QTest::newRow("first chunk") << 1 << true;
        QTest::newRow("second chunk") << 2 << true;
        QTest::newRow("fifth chunk") << 5 << true;
        QTest::newRow("another error") << 3 << false;
    }
    void sinkFailingPartWay()
    {
        QFETCH(int, failAt);
        QFETCH(bool, throwsStoreError);
        const SampleTable& sample = sampleTable(30000);
        const std::string whole = store::writeTable(sample.table, "sample.xml");
        int calls = 0;
        std::string taken;
        const store::ByteSink failing = [&](std::string_view chunk) {
            if (++calls == failAt) {
                if (throwsStoreError)
                    throw StoreError(ErrorKind::WriteRefused, "sample.xml", "the disk is full");
                throw std::runtime_error("the sink gave up");
            }
            taken.append(chunk);
        };
        std::string problem;
        try {
            store::writeTable(sample.table, "sample.xml", failing);
        } catch (const StoreError& e) {
            problem = e.kind() == ErrorKind::WriteRefused ? e.what() : "another kind";
        } catch (const std::runtime_error& e) {
            problem = e.what();
        }
        QVERIFY2(problem.find(throwsStoreError ? "the disk is full" : "the sink gave up") !=
                     std::string::npos,
                 problem.c_str());
        QCOMPARE(calls, failAt);
        QCOMPARE(taken, whole.substr(0, taken.size()));
    }

    // A value that the file cannot hold, far into a table of many chunks, ends the write with
    // the writer's own error while chunks before it are being handed on.
    void valueRefusedPartWay()
    {
        Table table = sampleTable(30000).table;
        table.rows[25000].values[5] = Value::real(std::nan(""));
        int calls = 0;
        try {
            store::writeTable(table, "sample.xml", [&calls](std::string_view) { ++calls; });
            QFAIL("the row was written");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), ErrorKind::BadValue);
        }
        QVERIFY2(calls >= 2, std::to_string(calls).c_str());
    }
};

QTEST_GUILESS_MAIN(TestTableWriter)
#include "tst_tablewriter.moc"

// The .csv and .txt reader on files written here byte for byte, as spreadsheet programs save
// them: one roster in each encoding (UTF-8 with and without BOM, GB18030 as Chinese Excel and
// WPS save it, Excel's UTF-16 "Unicode text"), quoting and line ends as RFC 4180 has them,
// the separator told from the first line, and the files it refuses.

#include <QtTest>

#include "import/ImportTestSupport.h"
#include "import/SheetFile.h"

#include <QStringEncoder>

namespace {

// The last line ends in a comma, so its third field is there but empty. No field holds a comma of
// its own, which lets the tab-separated rows be made by plain replacement.
const QString Roster = QStringLiteral("学号,名字,班级\r\n2024001,张三,高一(1)班\r\n2024002,李四,\r\n");

// The third row has two entries although its line has three fields: a trailing empty field does
// not show in the rows compared.
QList<QStringList> rosterRows()
{
    return {{QStringLiteral("学号"), QStringLiteral("名字"), QStringLiteral("班级")},
            {QStringLiteral("2024001"), QStringLiteral("张三"), QStringLiteral("高一(1)班")},
            {QStringLiteral("2024002"), QStringLiteral("李四")}};
}

// The encoder is found by name, so "GB18030" needs a Qt build whose converters know it. No byte
// order mark is written; the rows that need one put it in front.
QByteArray encoded(const QString& text, const char* encoding)
{
    QStringEncoder encoder(encoding);
    // encode() gives a proxy that refers to the encoder; the QByteArray return type forces the
    // conversion while the encoder is still alive.
    return encoder.encode(text);
}

} // namespace

class tst_textsheetreader : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_folder.isValid()); }
    void eachEncodingReadsTheSameRoster_data();
    void eachEncodingReadsTheSameRoster();
    void fieldsSplitAsSpreadsheetsQuoteThem_data();
    void fieldsSplitAsSpreadsheetsQuoteThem();
    void badTextIsRefused_data();
    void badTextIsRefused();

private:
    // Failure comes back as an empty path, because QVERIFY cannot return from a function with a
    // result; callers check the path before they read.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        // Data rows share file names and one folder, so without Truncate the end of a longer
        // earlier file would stay behind a shorter one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    QTemporaryDir m_folder;
};

void tst_textsheetreader::eachEncodingReadsTheSameRoster_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");

    const QString tabbed = QString(Roster).replace(u',', u'\t');
    QTest::newRow("UTF-8") << "名单.csv" << Roster.toUtf8();
    QTest::newRow("UTF-8 with BOM") << "名单.csv" << QByteArray("\xEF\xBB\xBF" + Roster.toUtf8());
    QTest::newRow("GB18030") << "名单.csv" << encoded(Roster, "GB18030");
    QTest::newRow("GB18030, tab-separated") << "名单.txt" << encoded(tabbed, "GB18030");
    // FF FE is the little-endian mark that "UTF-16LE" leaves out. The upper-case suffix also
    // checks that the file type is told without regard to case.
    QTest::newRow("UTF-16 with BOM, tab-separated")
        << "名单.TXT" << QByteArray("\xFF\xFE" + encoded(tabbed, "UTF-16LE"));
}

void tst_textsheetreader::eachEncodingReadsTheSameRoster()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    // Bytes that were valid UTF-8 by chance would pass without testing GB18030. An encoder that
    // gave nothing is caught too, as an empty array is valid UTF-8.
    if (QByteArray(QTest::currentDataTag()).startsWith("GB18030"))
        QVERIFY(!bytes.isValidUtf8()); // so that it is the GB18030 path that reads it
    const QString path = write(fileName, bytes);
    QVERIFY(!path.isEmpty());

    // A text file counts as a workbook of one sheet, named after the file without its suffix.
    QCOMPARE(spreadsheet::sheetNames(path), QStringList{QStringLiteral("名单")});
    const spreadsheet::Sheet sheet = spreadsheet::readSheet(path);
    QCOMPARE(sheet.name, QStringLiteral("名单"));
    QCOMPARE(importtest::rowTexts(sheet), rosterRows());
    QCOMPARE(sheet.cell(1, 0).kind(), spreadsheet::Cell::Kind::Text); // texts stay texts, numbers too
    QCOMPARE(sheet.cell(2, 2), spreadsheet::Cell());                  // an empty field is empty, not ""
}

void tst_textsheetreader::fieldsSplitAsSpreadsheetsQuoteThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("expected");

    QTest::newRow("quoted separator and doubled quotes")
        << "名字,备注\n张三,\"爱好: 书法, 篮球\"\n\"O\"\"Neil\",\"说 \"\"你好\"\"\"\n"
        << importtest::rows({{"名字", "备注"}, {"张三", "爱好: 书法, 篮球"}, {"O\"Neil", "说 \"你好\""}});
    // Breaks inside quotes are kept as they stood, CRLF in one field and LF in the other; neither
    // ends the row.
    QTest::newRow("line breaks inside quotes, CRLF")
        << "名字,住址\r\n张三,\"北京市\r\n海淀区\"\r\n李四,\"第一行\n第二行\"\r\n"
        << importtest::rows({{"名字", "住址"}, {"张三", "北京市\r\n海淀区"}, {"李四", "第一行\n第二行"}});
    QTest::newRow("lone CR line ends") << "a,b\rc,d\r" << importtest::rows({{"a", "b"}, {"c", "d"}});
    QTest::newRow("no line end at the end") << "a,b\nc,d" << importtest::rows({{"a", "b"}, {"c", "d"}});
    // Empty fields count up to the last value: "a,,c," gives three entries, ",,," an empty row,
    // and ",b" keeps the gap before b.
    QTest::newRow("empty fields, trailing separator")
        << "a,,c,\n,,,\n,b" << importtest::rows({{"a", "", "c"}, {}, {"", "b"}});
    // The blank line between values holds its place, while those after the last value are dropped:
    // three rows, not five.
    QTest::newRow("blank line keeps its row") << "a\n\nb\n\n\n" << importtest::rows({{"a"}, {}, {"b"}});
    QTest::newRow("quote inside an unquoted field") << "5\"3,x\n" << importtest::rows({{"5\"3", "x"}});
    QTest::newRow("text after a closing quote") << "\"ab\"cd,e\n" << importtest::rows({{"abcd", "e"}});
    QTest::newRow("quoted empty field") << "\"\",b\n" << importtest::rows({{"", "b"}});
    QTest::newRow("tabs outnumber commas")
        << "学号\t名字\t备注\n2024001\t张三\t一, 二\n"
        << importtest::rows({{"学号", "名字", "备注"}, {"2024001", "张三", "一, 二"}});
    // Counted blindly, the first line has one tab and one comma. Leaving out the quoted tab makes
    // the comma the clear separator.
    QTest::newRow("quoted tab in the first line counts for nothing")
        << "\"a\tb\",c\n1,2\n"
        << importtest::rows({{"a\tb", "c"}, {"1", "2"}});
    QTest::newRow("empty file") << "" << QList<QStringList>();
}

void tst_textsheetreader::fieldsSplitAsSpreadsheetsQuoteThem()
{
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, expected);
    const QString path = write(QStringLiteral("fields.csv"), text.toUtf8());
    QVERIFY(!path.isEmpty());
    const spreadsheet::Sheet sheet = spreadsheet::readSheet(path);
    QCOMPARE(importtest::rowTexts(sheet), expected);
    // Compared as texts, an empty cell and a cell holding "" look alike; this loop tells them
    // apart.
    for (const auto& cells : sheet.rows)
        for (const spreadsheet::Cell& cell : cells)
            QVERIFY(cell.isEmpty() || !cell.text().isEmpty());
}

void tst_textsheetreader::badTextIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");

    QTest::newRow("quote never closed") << QByteArray("名字,备注\n张三,\"没有结束\n李四,x\n")
                                        << QStringLiteral("第 2 行开始的带引号字段没有结束的引号");
    // 0x80 starts no character in either encoding, and standing first it keeps FF FE from being a
    // UTF-16 mark.
    QTest::newRow("neither UTF-8 nor GB18030")
        << QByteArray("\x80\xFF\xFE", 3) << QStringLiteral("文件不是 UTF-8 或 GB18030 编码的文本");
    // D5 is the first byte of a two-byte character with nothing after it, so text that is valid up
    // to its last byte is still refused.
    QTest::newRow("GB18030 cut off in a character")
        << QByteArray(encoded(QStringLiteral("张三"), "GB18030") + "\xD5")
        << QStringLiteral("文件不是 UTF-8 或 GB18030 编码的文本");
}

void tst_textsheetreader::badTextIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const QString path = write(QStringLiteral("坏的.csv"), bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(importtest::messageOf([&] { spreadsheet::readSheet(path); }),
             importtest::refusal(path, problem));
}

QTEST_GUILESS_MAIN(tst_textsheetreader)
#include "tst_textsheetreader.moc"

// The workbook writer's own failure paths, which the export and the table tool rely on: a
// workbook that cannot be completed, a name taken meanwhile, and a workbook given up, each
// leaving no file and no open descriptor behind; and texts that the sheet format escapes,
// read back exactly as they were written.

#include <QtTest>

#include <QDir>
#include <QFile>

#include "export/WorkbookWriter.h"
#include "store/AdoXml.h"
#include "support/SaveTestSupport.h"
#include "support/XlsxReader.h"

#include <cerrno>

namespace {

// Drives the workbook writer through its whole life on real files: construct it with a target path
// and columns, write rows, then finish it, discard it or let it be destroyed. Each test does this
// in a temporary folder of its own and then looks at what is on disk, so the tests share no state.
// The helpers supply the columns of a shipped table, rows of one constant value, and counts of
// files and descriptors to compare. The data-driven test writes awkward texts as a heading and as
// a cell and reads both back with the test reader.
store::Table shippedStudents()
{
    return store::readTableFile(std::string(QUILLON_SHIPPED_DATA_DIR) + "/tblStudent.xml");
}

// Every cell gets the same number: the callback ignores the column it is asked for and returns a
// reference to a value that outlives the calls.
void writeRows(workbook::WorkbookWriter& writer, int rows)
{
    const store::Value number = store::Value::integer(7);
    for (int r = 0; r < rows; ++r)
        writer.writeRow([&](int) -> const store::Value& { return number; });
}

// Only useful as a difference between two calls: a descriptor that the listing itself opens is in
// both counts and cancels out.
int openDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Hidden is needed so that a temporary whose name begins with a dot is counted as well.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray repeated(const QByteArray& piece, int times)
{
    QByteArray text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

class TestWorkbookWriter : public QObject {
    Q_OBJECT

private slots:
    void folderGoneBeforeFinishLeavesNothing();
    void keepRefusesANameTakenMeanwhile();
    void discardLeavesNoFileAndNoDescriptor();
    void removesTemporariesOfKilledExports();
    void textsReadBackAsWritten_data();
    void textsReadBackAsWritten();
};

void TestWorkbookWriter::folderGoneBeforeFinishLeavesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString target = dir.filePath(QStringLiteral("sub/out.xlsx"));
    const store::Table table = shippedStudents();
    workbook::WorkbookWriter writer(target.toStdString(), table.schema.columns);
    writeRows(writer, 10);
    // The folder goes while the writer is still open, after its rows were accepted, so finish() is
    // the call that has to report the loss.
    QVERIFY(QDir(dir.filePath(QStringLiteral("sub"))).removeRecursively());

    try {
        writer.finish(workbook::Existing::Replace);
        QFAIL("finish() succeeded without a folder");
    } catch (const workbook::WriteError& error) {
        // The error must name the file the caller asked for, not a temporary the caller has never
        // heard of.
        QCOMPARE(QString::fromStdString(error.path()), target);
        QVERIFY2(!error.problem().empty(), error.what());
    }
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestWorkbookWriter::keepRefusesANameTakenMeanwhile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("out.xlsx"));
    const store::Table table = shippedStudents();
    {
        // The inner scope destroys the refused writer before the folder is listed, so the listing
        // also covers what its destructor removes.
        workbook::WorkbookWriter writer(target.toStdString(), table.schema.columns);
        writeRows(writer, 3);
        // The name is taken only after the writer was made and its rows written; a check in the
        // constructor alone could not see this file.
        QFile other(target);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("someone else's");
        other.close();
        try {
            writer.finish(workbook::Existing::Keep);
            QFAIL("finish() overwrote a file");
        } catch (const workbook::WriteError& error) {
            QCOMPARE(error.systemError(), EEXIST);
        }
    }
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("out.xlsx")});
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("someone else's"));

    // Replace takes the name: the workbook is complete and nothing else is left.
    workbook::WorkbookWriter writer(target.toStdString(), table.schema.columns);
    writeRows(writer, 3);
    writer.finish(workbook::Existing::Replace);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("out.xlsx")});
    // The heading row and the three written rows.
    QCOMPARE(testsupport::readSheet(target).size(), 4);
}

void TestWorkbookWriter::discardLeavesNoFileAndNoDescriptor()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const store::Table table = shippedStudents();
    // Counted after the folder and the table are set up, so that only the writers can change the
    // number.
    const int before = openDescriptors();
    // Round 0 discards and is then destroyed as well; rounds 1 and 2 have only the destructor. A
    // descriptor lost in one round would show in the count after the loop.
    for (int round = 0; round < 3; ++round) {
        workbook::WorkbookWriter writer(dir.filePath(QStringLiteral("out.xlsx")).toStdString(),
                                        table.schema.columns);
        writeRows(writer, 2000);
        if (round == 0)
            writer.discard(); // the others are given up by their destructor
    }
    QCOMPARE(openDescriptors(), before);
    QVERIFY(entries(dir.path()).isEmpty());
}

// An export killed before its workbook took its name leaves the temporary behind; the next
// workbook of that name removes it, and leaves a running process's temporary alone.
void TestWorkbookWriter::removesTemporariesOfKilledExports()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const pid_t ended = savetest::endedProcessId();
    QVERIFY(ended > 0);
    const QString stale = savetest::temporaryName(QStringLiteral("out.xlsx"), ended, 3);
    // The parent process is another process that is still running while this test does.
    const QString running = savetest::temporaryName(QStringLiteral("out.xlsx"), ::getppid(), 4);
    for (const QString& name : {stale, running}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("half a workbook");
    }
    const store::Table table = shippedStudents();
    workbook::WorkbookWriter writer(dir.filePath(QStringLiteral("out.xlsx")).toStdString(),
                                    table.schema.columns);
    writeRows(writer, 2);
    writer.finish(workbook::Existing::Keep);
    // The list is sorted by name, so the order of the two expected names matters.
    QCOMPARE(entries(dir.path()), (QStringList{running, QStringLiteral("out.xlsx")}));
}

void TestWorkbookWriter::textsReadBackAsWritten_data()
{
    QTest::addColumn<QByteArray>("text"); // UTF-8, NULs included
    // Takes the size explicitly, because QByteArray built from a bare char pointer would end at
    // the first NUL.
    const auto bytes = [](const char* text, std::size_t size) { return QByteArray(text, qsizetype(size)); };
    QTest::newRow("plain underscores") << QByteArray("a_b_x_ _x12_");
    // Written unescaped, this would read back as "aAb", since _x0041_ stands for the letter A.
    QTest::newRow("looks like an escape") << QByteArray("a_x0041_b");
    QTest::newRow("lower-case digits") << QByteArray("_x00e9_");
    // Decoding this text once gives "_x0041_", so its own first underscore has to be escaped to
    // survive.
    QTest::newRow("an escaped underscore") << QByteArray("_x005F_x0041_");
    QTest::newRow("NUL inside") << bytes("ab\0cd", 5);
    QTest::newRow("NUL first and last") << bytes("\0ab\0", 4);
    // The NUL's own escape starts with an underscore. Put straight after "_x1234" it would
    // complete "_x1234_", and a reader would decode that instead, so the earlier underscore must
    // be escaped too.
    QTest::newRow("escape-like before a NUL") << bytes("_x1234\0", 7);
    QTest::newRow("escape-like before a control") << QByteArray("_x1234\x01");
    // U+FFFE and U+FFFF, which XML 1.0 does not allow, beside a literal text that looks like an
    // escape. The literal is split because b and c are hex digits and would be read as part of the
    // \x escape before them.
    QTest::newRow("the two noncharacters") << QByteArray("a\xEF\xBF\xBE"
                                                         "b\xEF\xBF\xBF"
                                                         "c_xFFFE_");
    // The carriage return matters here: an XML parser turns a raw one into a line feed.
    QTest::newRow("other controls") << QByteArray("\x01\x08\x0b\x0c\x1f|a\tb\nc\rd|\x7f");
    // Each escape is seven characters in the file but one in the cell: a full cell of them
    // is written whole.
    QTest::newRow("a full cell of NULs") << repeated(bytes("\0", 1), int(workbook::MaxCellCharacters));
    QTest::newRow("a full cell of escape-like texts")
        << repeated("_x0041_", int(workbook::MaxCellCharacters / 7));
    // Halving an odd limit loses one character, which the final "a" puts back; with an even limit
    // the text would be one character too long.
    QTest::newRow("controls and NULs in a full cell")
        << repeated(bytes("\x01\0", 2), int(workbook::MaxCellCharacters / 2)) + "a";
}

void TestWorkbookWriter::textsReadBackAsWritten()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("out.xlsx"));
    std::vector<store::Column> columns(1);
    // The text is the column's name too, so the heading row goes through the same escaping as the
    // cell below it.
    columns[0].name = columns[0].xmlName = text.toStdString();
    const store::Value value = store::Value::text(text.toStdString());
    {
        workbook::WorkbookWriter writer(target.toStdString(), columns);
        writer.writeRow([&](int) -> const store::Value& { return value; });
        writer.finish(workbook::Existing::Replace);
        // The length limit applies to the cell's characters, not to their longer escaped form, so
        // nothing may be counted as cut.
        QCOMPARE(writer.cutTexts(), std::size_t(0));
    }
    QString error;
    const testsupport::Sheet sheet = testsupport::readSheet(target, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const testsupport::Cell expected = testsupport::Cell::of(QString::fromUtf8(text));
    QCOMPARE(sheet.size(), 2);
    QCOMPARE(sheet[0].value(0), expected); // the heading
    QCOMPARE(sheet[1].value(0), expected);
}

QTEST_GUILESS_MAIN(TestWorkbookWriter)
#include "tst_workbookwriter.moc"

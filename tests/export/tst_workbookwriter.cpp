// The workbook writer's own failure paths, which the export and the table tool rely on: a
// workbook that cannot be completed, a name taken meanwhile, and a workbook given up, each
// leaving no file and no open descriptor behind.

#include <QtTest>

#include <QDir>
#include <QFile>

#include "export/WorkbookWriter.h"
#include "store/AdoXml.h"
#include "support/SaveTestSupport.h"
#include "support/XlsxReader.h"

#include <cerrno>

namespace {

// The tests take just the columns from this table, so the writer is given a real schema; the rows
// they write come from writeRows().
store::Table shippedStudents()
{
    return store::readTableFile(std::string(QUILLON_SHIPPED_DATA_DIR) + "/tblStudent.xml");
}

// Each cell gets the same integer 7. The callback's explicit return type hands out a reference to
// number, which outlives the loop, instead of a temporary copy.
void writeRows(workbook::WorkbookWriter& writer, int rows)
{
    const store::Value number = store::Value::integer(7);
    for (int r = 0; r < rows; ++r)
        writer.writeRow([&](int) -> const store::Value& { return number; });
}

// Meant for comparing two calls: the listing may itself hold a descriptor on the folder, which
// then counts in both and cancels out.
int openDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Hidden entries are listed too, so a temporary whose name starts with a dot cannot slip past the
// emptiness checks.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestWorkbookWriter : public QObject {
    Q_OBJECT

private slots:
    void folderGoneBeforeFinishLeavesNothing();
    void keepRefusesANameTakenMeanwhile();
    void discardLeavesNoFileAndNoDescriptor();
    void removesTemporariesOfKilledExports();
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
    // The folder goes after the rows are written, so the constructor and writeRow() have already
    // succeeded and the failure is left for finish() to report.
    QVERIFY(QDir(dir.filePath(QStringLiteral("sub"))).removeRecursively());

    try {
        writer.finish(workbook::Existing::Replace);
        QFAIL("finish() succeeded without a folder");
    } catch (const workbook::WriteError& error) {
        // The error names the path the caller asked for, not that of a temporary.
        QCOMPARE(QString::fromStdString(error.path()), target);
        QVERIFY2(!error.problem().empty(), error.what());
    }
    // The writer is still alive here, so the folder must be clean before its destructor runs; sub
    // must not have been made again either.
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestWorkbookWriter::keepRefusesANameTakenMeanwhile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("out.xlsx"));
    const store::Table table = shippedStudents();
    {
        // The inner scope destroys the writer before the folder is listed, so the check covers
        // what its destructor leaves.
        workbook::WorkbookWriter writer(target.toStdString(), table.schema.columns);
        writeRows(writer, 3);
        // The name is free when the writer is made and taken before finish(), so an existence test
        // in the constructor alone would miss it.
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
    // Three rows were written and four are read back: the writer adds one row of its own ahead of
    // the data.
    QCOMPARE(testsupport::readSheet(target).size(), 4);
}

void TestWorkbookWriter::discardLeavesNoFileAndNoDescriptor()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const store::Table table = shippedStudents();
    const int before = openDescriptors();
    // Round 0 calls discard() and then runs the destructor on the discarded writer; rounds 1 and 2
    // leave everything to the destructor. A descriptor lost in any round raises the final count.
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
    // The parent process is alive while this test runs and is not the test itself, so its
    // temporary must count as in use.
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
    // The temporary of the ended process is gone. The listing is sorted by name, which puts the
    // remaining temporary before out.xlsx.
    QCOMPARE(entries(dir.path()), (QStringList{running, QStringLiteral("out.xlsx")}));
}

QTEST_GUILESS_MAIN(TestWorkbookWriter)
#include "tst_workbookwriter.moc"

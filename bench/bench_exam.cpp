// Score window benchmarks, run on the real windows under the offscreen platform. Score tables
// of 100,000 and 1,000,000 rows over 20 subjects are generated with the declarations of the
// shipped tblExam.xml, in the layout the writer uses.
//
// - Choosing a subject in the score query window (read, filter, sort and show the grid),
//   beside OpenXMl of the same file.
// - The filter and sort alone, on an open recordset, as the query window sets them; and a
//   sort of every row, whose growth from 100,000 to 1,000,000 rows shows the n log n.
// - Recording one score in the score entry window (read for the duplicate test, append, save,
//   read again for the grid), beside one OpenXMl and one SaveXml of the same file.
//
// After the runs a table of ratios is printed; see bench/README.md.

#include "BenchSupport.h"

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "controls/UsrText.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"
#include "windows/frmExam.h"
#include "windows/frmViewExam.h"
#include "windows/mdiFrm.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::SubjectCount;
using bench::Subjects;

// ---------------------------------------------------------------------------------------
// Generated tables.

const fs::path& benchRoot()
{
    static const fs::path root = bench::makeScratchFolder("quillon-bench-exam");
    return root;
}

using bench::Lcg;
using bench::writeFile;

std::string escaped(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\'')
            out += "&apos;";
        else
            out += *p;
    }
    return out;
}

// Scores from 0 to 100 in half points, many equal; one row in a hundred without a score.
void appendScoreRow(std::string& out, int id, Lcg& random)
{
    out += "\t<z:row id='";
    out += std::to_string(id);
    out += "' 科目='";
    out += escaped(Subjects[random.next(SubjectCount)]);
    out += "' 学生='";
    out += bench::randomChineseName(random);
    out += std::to_string(random.next(500));
    out += '\'';
    if (random.next(100) != 0) {
        const std::uint32_t halfPoints = random.next(201);
        out += " 分数='";
        out += std::to_string(halfPoints / 2);
        if (halfPoints % 2)
            out += ".5";
        out += '\'';
    }
    out += "/>\r\n";
}

// A program folder with tblExam.xml of `rows` rows, the twenty subjects and a few students.
struct ProgramFolder {
    fs::path folder;
    std::string examBytes;
};

const ProgramFolder& programFolder(int rows)
{
    static std::map<int, ProgramFolder> folders;
    if (auto found = folders.find(rows); found != folders.end())
        return found->second;

    ProgramFolder made;
    made.folder = benchRoot() / ("exam-" + std::to_string(rows));
    fs::create_directories(made.folder);
    made.examBytes = bench::shippedTableHead("tblExam");
    made.examBytes.reserve(made.examBytes.size() + static_cast<std::size_t>(rows) * 80);
    Lcg random{2026u};
    for (int id = 1; id <= rows; ++id)
        appendScoreRow(made.examBytes, id, random);
    made.examBytes += "</rs:data>\r\n</xml>";
    writeFile(made.folder / "tblExam.xml", made.examBytes);

    std::string subjects = bench::shippedTableHead("tblSubject");
    for (int i = 0; i < SubjectCount; ++i)
        subjects += "\t<z:row id='" + std::to_string(i + 1) + "' 科目='" + escaped(Subjects[i]) + "'/>\r\n";
    writeFile(made.folder / "tblSubject.xml", subjects + "</rs:data>\r\n</xml>");
    std::string students = bench::shippedTableHead("tblStudent");
    for (int i = 0; i < 50; ++i)
        students +=
            "\t<z:row id='" + std::to_string(i + 1) + "' 名字='学生" + std::to_string(i + 1) + "'/>\r\n";
    writeFile(made.folder / "tblStudent.xml", students + "</rs:data>\r\n</xml>");
    return folders.emplace(rows, std::move(made)).first->second;
}

// Any message box would wait for a click that never comes: count and report it instead.
int g_messages = 0;

void skipOnMessage(benchmark::State& state)
{
    if (g_messages > 0)
        state.SkipWithError("the window showed a message (see standard error)");
}

// The real main window with the two score windows.
std::unique_ptr<app::mdiFrm> scoreMainWindow()
{
    app::ChildWindowRegistry registry;
    registry.add(QStringLiteral("frmExam"), [] { return new app::frmExam; });
    registry.add(QStringLiteral("frmViewExam"), [] { return new app::frmViewExam; });
    auto main = std::make_unique<app::mdiFrm>(std::move(registry));
    main->show();
    QApplication::processEvents();
    return main;
}

void setProcessed(benchmark::State& state, int rows)
{
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetComplexityN(rows);
}

// ---------------------------------------------------------------------------------------
// Benchmarks.

void BM_OpenXMl(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const bench::UseFolder use(programFolder(rows).folder);
    store::Db().OpenXMl("tblExam"); // warm-up: page cache and heap, untimed
    for (auto _ : state) {
        auto recordset = store::Db().OpenXMl("tblExam");
        benchmark::DoNotOptimize(recordset.get());
    }
    setProcessed(state, rows);
}

// One choice: the previous result dropped, the file read, filtered, sorted, shown and painted.
void BM_ChooseSubject(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const bench::UseFolder use(programFolder(rows).folder);
    auto main = scoreMainWindow();
    QWidget* window =
        main->openChild(QStringLiteral("frmViewExam")) ? main->findChild<app::frmViewExam*>() : nullptr;
    auto* subjects = window ? window->findChild<QListWidget*>(QStringLiteral("lstSubject")) : nullptr;
    if (!subjects || subjects->count() != SubjectCount) {
        state.SkipWithError("the score query window did not open with the subjects");
        return;
    }
    int choice = 0;
    subjects->setCurrentRow(choice); // warm-up, untimed
    QApplication::processEvents();
    for (auto _ : state) {
        choice = (choice + 7) % SubjectCount;
        subjects->setCurrentRow(choice);
        QApplication::processEvents();
    }
    skipOnMessage(state);
    setProcessed(state, rows);
}

// The filter and sort that a choice sets, on a recordset as freshly read: each iteration works
// on a new copy of one read table, made and dropped outside the timing.
void BM_FilterSort(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const bench::UseFolder use(programFolder(rows).folder);
    const auto table = store::Db().OpenXMl("tblExam");
    std::optional<store::Recordset> fresh;
    int choice = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh.reset();
        fresh.emplace(*table);
        choice = (choice + 7) % SubjectCount;
        state.ResumeTiming();
        fresh->setFilter("科目", store::Value::text(Subjects[choice]));
        fresh->sortDescending("分数");
        benchmark::DoNotOptimize(fresh->recordCount());
    }
    setProcessed(state, rows);
}

// Evicts the caches (16 MB L3 on the measuring machine): a 100,000-row copy just made would
// otherwise sit in them and make the smaller sort look faster than its size alone explains.
void evictCaches()
{
    static std::vector<char> sweep(64 << 20);
    for (std::size_t i = 0; i < sweep.size(); i += 64)
        sweep[i] = static_cast<char>(sweep[i] + 1);
    benchmark::ClobberMemory();
}

// Every row sorted by score, on a new copy each time as above, from memory rather than from
// the cache: the sort on its own, n rows.
void BM_SortAll(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const bench::UseFolder use(programFolder(rows).folder);
    const auto table = store::Db().OpenXMl("tblExam");
    std::optional<store::Recordset> fresh;
    for (auto _ : state) {
        state.PauseTiming();
        fresh.reset();
        fresh.emplace(*table);
        evictCaches();
        state.ResumeTiming();
        fresh->sortDescending("分数");
        benchmark::DoNotOptimize(fresh->recordCount());
    }
    setProcessed(state, rows);
}

// The floor for a recording: one read and one write of the same table.
void BM_OpenAndSave(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const ProgramFolder& folder = programFolder(rows);
    const bench::UseFolder use(folder.folder);
    for (auto _ : state) {
        auto recordset = store::Db().OpenXMl("tblExam");
        store::SaveXml(*recordset, "tblExam");
    }
    writeFile(folder.folder / "tblExam.xml", folder.examBytes);
    setProcessed(state, rows);
}

// One click on "成绩录入" for a pair not yet in the table; the table is put back between
// iterations, untimed, so that every iteration records into the same table.
void BM_RecordScore(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const ProgramFolder& folder = programFolder(rows);
    const bench::UseFolder use(folder.folder);
    auto main = scoreMainWindow();
    QWidget* window = main->openChild(QStringLiteral("frmExam")) ? main->findChild<app::frmExam*>() : nullptr;
    auto* person = window ? window->findChild<QComboBox*>(QStringLiteral("comClass")) : nullptr;
    auto* subject = window ? window->findChild<QComboBox*>(QStringLiteral("comSubject")) : nullptr;
    auto* score = window ? window->findChild<app::UsrText*>(QStringLiteral("UsrText1")) : nullptr;
    auto* record = window ? window->findChild<QPushButton*>(QStringLiteral("isButton1")) : nullptr;
    if (!person || !subject || !score || !record) {
        state.SkipWithError("the score entry window did not open");
        return;
    }
    person->lineEdit()->setText(QStringLiteral("新来的学生"));
    subject->lineEdit()->setText(QStringLiteral("数学"));
    score->setText(QStringLiteral("88.5"));
    const auto restore = [&folder] { writeFile(folder.folder / "tblExam.xml", folder.examBytes); };
    record->click(); // warm-up, untimed
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        restore();
        state.ResumeTiming();
        record->click();
        QApplication::processEvents();
    }
    restore();
    skipOnMessage(state);
    setProcessed(state, rows);
}

void bothSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OpenXMl)->Apply(bothSizes);
BENCHMARK(BM_ChooseSubject)->Apply(bothSizes);
BENCHMARK(BM_FilterSort)->Apply(bothSizes);
BENCHMARK(BM_SortAll)->Apply(bothSizes);
BENCHMARK(BM_OpenAndSave)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordScore)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// The ratios that the goals are stated in.

void printRatios(const bench::MedianReporter& runs)
{
    std::ostringstream out;
    char line[256];
    out << "\nRatios (goals: choose <= 1.2 x OpenXMl, filter+sort < 0.1 x OpenXMl at 1,000,000 rows;\n"
           "sort growth 100,000 -> 1,000,000 no more than n log n, 12.0; record <= 2.5 x open+save)\n";
    out << "rows       choose/OpenXMl  filter+sort/OpenXMl\n";
    for (const char* rows : {"100000", "1000000"}) {
        const std::string n = std::string("/") + rows;
        std::snprintf(line, sizeof line, "%-9s %15.3f %20.3f\n", rows,
                      runs.ratio("BM_ChooseSubject" + n, "BM_OpenXMl" + n),
                      runs.ratio("BM_FilterSort" + n, "BM_OpenXMl" + n));
        out << line;
    }
    const double nLogN = 10.0 * std::log(1e6) / std::log(1e5);
    std::snprintf(line, sizeof line, "sort of every row, 1,000,000 / 100,000 rows: %.2f (n log n: %.2f)\n",
                  runs.ratio("BM_SortAll/1000000", "BM_SortAll/100000"), nLogN);
    out << line;
    std::snprintf(line, sizeof line, "filter+sort, 1,000,000 / 100,000 rows: %.2f\n",
                  runs.ratio("BM_FilterSort/1000000", "BM_FilterSort/100000"));
    out << line;
    std::snprintf(line, sizeof line, "record one score / (OpenXMl + SaveXml), 100,000 rows: %.3f\n",
                  runs.ratio("BM_RecordScore/100000", "BM_OpenAndSave/100000"));
    out << line;
    std::fputs(out.str().c_str(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    app::setMessagePresenter([](const app::MessageRequest& request) {
        ++g_messages;
        std::fprintf(stderr, "bench_exam: message: %s\n", request.prompt.toUtf8().constData());
        return int(app::MsgOk);
    });
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("3"));

    const int status = bench::runBenchmarks(argc, argv, "bench_exam", printRatios);
    std::error_code ignored;
    fs::remove_all(benchRoot(), ignored);
    return status;
}

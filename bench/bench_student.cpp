// Student entry and student search on a generated table of 100,000 students (offscreen):
// the entry window's load up to the first student shown, a search by name, and the save of
// one new student, each beside the store operations it is built on, measured in the same run:
// OpenXMl of the same file (the recordset dropped in the loop, as in bench_store), and SaveXml
// of the opened table. The window's load keeps its recordset (closing is not timed); the
// search drops the previous one, as every search does. After the runs the ratios that
// the goals are stated in are printed; with --benchmark_repetitions the medians count.
//
//   QT_QPA_PLATFORM=offscreen build-student-rel/bin/bench_student --benchmark_repetitions=5

#include "BenchSupport.h"

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "controls/UsrText.h"
#include "controls/usrBar.h"
#include "store/AppPath.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"
#include "windows/ChildWindows.h"
#include "windows/frmFind.h"
#include "windows/frmStudent.h"
#include "windows/mdiFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Students = 100000;

// ---------------------------------------------------------------------------------------
// Generated tables: the shipped declarations and realistic Chinese values.

using bench::shippedTableHead;

std::string studentName(int id)
{
    static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
    static const char* const givenNames[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "子涵", "浩然"};
    return std::string(surnames[id % 10]) + givenNames[(id / 10) % 10] + std::to_string(id);
}

void writeTables(const std::string& folder)
{
    std::string students = shippedTableHead("tblStudent");
    students.reserve(students.size() + std::size_t(Students) * 300);
    static const char* const places[] = {"北京", "河北保定", "山东济南", "四川成都", "浙江杭州"};
    static const char* const addresses[] = {"北京市海淀区学院路", "上海市浦东新区中山路",
                                            "成都市武侯区人民大道"};
    bench::Lcg random{20240901u};
    for (int id = 1; id <= Students; ++id) {
        const int age = 14 + int(random.next(5));
        char line[640];
        std::snprintf(line, sizeof line,
                      "\t<z:row id='%d' 学号='%lld' 名字='%s' 性别='%s' 年龄='%d' 联系电话='1%02u%08u'\r\n"
                      "\t\t 家庭地址='%s%u号' 民族='汉' 籍贯='%s' 出生年月日='%04d-%02u-%02uT00:00:00' "
                      "ClassID='%u'/>\r\n",
                      id, 2026000000LL + id, studentName(id).c_str(), random.next(2) ? "男" : "女", age,
                      30 + random.next(60), random.next(100000000), addresses[random.next(3)],
                      1 + random.next(300), places[random.next(5)], 2025 - age, 1 + random.next(12),
                      1 + random.next(28), 1 + random.next(12));
        students += line;
    }
    students += "</rs:data>\r\n</xml>";
    std::ofstream(folder + "/tblStudent.xml", std::ios::binary) << students;

    std::string classes = shippedTableHead("tblClass");
    for (int id = 1; id <= 12; ++id)
        classes += "\t<z:row id='" + std::to_string(id) + "' 班级名称='" + std::to_string(id) + "班'/>\r\n";
    classes += "</rs:data>\r\n</xml>";
    std::ofstream(folder + "/tblClass.xml", std::ios::binary) << classes;
}

// ---------------------------------------------------------------------------------------
// The program folder, the main window and the windows under test.

struct Scene {
    QTemporaryDir folder;
    std::unique_ptr<app::mdiFrm> main;
    std::vector<std::string> messages; // any box the windows show: a benchmark must show none

    Scene()
    {
        if (!folder.isValid())
            throw std::runtime_error("no temporary folder");
        writeTables(folder.path().toStdString());
        store::setAppPathForTesting(folder.path().toStdString());
        app::setMessagePresenter([this](const app::MessageRequest& request) {
            messages.push_back(request.prompt.toStdString());
            return int(app::MsgOk);
        });
        app::setLoginOk(true);
        app::setCurrentUserLevel(QStringLiteral("1"));
        main = std::make_unique<app::mdiFrm>(app::childWindows());
        main->show();
        QApplication::processEvents();
    }
    ~Scene()
    {
        main.reset();
        app::setMessagePresenter({});
        store::setAppPathForTesting({});
    }

    template <class Window> Window* open(const char* name)
    {
        QMdiSubWindow* sub = main->openChild(QString::fromLatin1(name));
        return sub ? qobject_cast<Window*>(sub->widget()) : nullptr;
    }
    void closeAll()
    {
        main->mdiArea()->closeAllSubWindows();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Made in main once the application exists, and dropped before it goes.
Scene* theScene = nullptr;

Scene& scene()
{
    return *theScene;
}

bool noMessages(benchmark::State& state)
{
    if (scene().messages.empty())
        return true;
    state.SkipWithError(scene().messages.front().c_str());
    scene().messages.clear();
    return false;
}

// ---------------------------------------------------------------------------------------
// Benchmarks.

void BM_OpenXMl(benchmark::State& state)
{
    store::Db().OpenXMl("tblStudent"); // warm-up, untimed
    for (auto _ : state) {
        auto recordset = store::Db().OpenXMl("tblStudent");
        benchmark::DoNotOptimize(recordset.get());
    }
}

void BM_SaveXml(benchmark::State& state)
{
    const auto recordset = store::Db().OpenXMl("tblStudent");
    store::SaveXml(*recordset, "tblStudent"); // warm-up, untimed
    for (auto _ : state)
        store::SaveXml(*recordset, "tblStudent");
}

// Opening student entry: level check, fitting, the table opened and bound to the grid, the
// first activation filling the class list and showing the first student.
void BM_StudentEntryLoad(benchmark::State& state)
{
    Scene& s = scene();
    s.open<app::frmStudent>("frmStudent"); // warm-up, untimed
    s.closeAll();
    for (auto _ : state) {
        auto* window = s.open<app::frmStudent>("frmStudent");
        if (!window || window->findChild<app::UsrText*>(QStringLiteral("UsrText1"))->Text().isEmpty()) {
            state.SkipWithError("no student shown");
            break;
        }
        state.PauseTiming();
        s.closeAll();
        state.ResumeTiming();
    }
    noMessages(state);
}

// 查找 by name in the search window: the file read afresh, filtered and bound to the grid.
void BM_SearchByName(benchmark::State& state)
{
    Scene& s = scene();
    auto* window = s.open<app::frmFind>("frmFind");
    if (!window) {
        state.SkipWithError("the search window did not open");
        return;
    }
    window->findChild<QRadioButton*>(QStringLiteral("OptOp(1)"))->setChecked(true);
    window->findChild<app::UsrText*>(QStringLiteral("UsrText1"))
        ->setText(QString::fromStdString(studentName(77777)));
    auto* find = window->findChild<QPushButton*>(QStringLiteral("cmdFind"));
    find->click(); // warm-up, untimed
    for (auto _ : state)
        find->click();
    if (!window->recordset() || window->recordset()->recordCount() != 1)
        state.SkipWithError("the search did not find exactly one student");
    noMessages(state);
    s.closeAll();
}

// 保存 of one new student in student entry: the checks, the duplicate walk, the id rule, the
// row appended and committed, the file rewritten, the grid refreshed.
void BM_SaveNewStudent(benchmark::State& state)
{
    Scene& s = scene();
    auto* window = s.open<app::frmStudent>("frmStudent");
    if (!window) {
        state.SkipWithError("student entry did not open");
        return;
    }
    auto* bar = window->findChild<app::usrBar*>(QStringLiteral("usrBar1"));
    auto* addNew = bar->findChild<QPushButton*>(QStringLiteral("IsBAddNew"));
    auto* save = bar->findChild<QPushButton*>(QStringLiteral("IsBSave"));
    const auto field = [window](const char* name) {
        return window->findChild<app::UsrText*>(QLatin1String(name));
    };
    // The benchmark body runs more than once; the table keeps every student saved before.
    static long long number = 2027000000LL;
    const auto enterStudent = [&] {
        addNew->click();
        field("UsrText1")->setText(QString::number(++number));
        field("UsrText5")->setText(QStringLiteral("新同学"));
        field("UsrText2")->setText(QStringLiteral("16"));
        field("UsrText7")->setText(QStringLiteral("汉"));
        field("UsrText3")->setText(QStringLiteral("13900000000"));
        field("UsrText10")->setText(QStringLiteral("上海市浦东新区"));
        field("UsrText4")->setText(QStringLiteral("上海"));
        window->findChild<QComboBox*>(QStringLiteral("ComClass"))->setEditText(QStringLiteral("3班"));
    };
    enterStudent();
    save->click(); // warm-up, untimed
    for (auto _ : state) {
        state.PauseTiming();
        enterStudent();
        state.ResumeTiming();
        save->click();
    }
    if (bar->CurrentSate() != app::usrBar::Idle)
        state.SkipWithError("the student was not saved");
    noMessages(state);
    s.closeAll();
}

BENCHMARK(BM_OpenXMl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveXml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StudentEntryLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchByName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveNewStudent)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------
// Console output as usual, then the ratios.

class RatioReporter : public bench::MedianReporter {
public:
    void Finalize() override
    {
        MedianReporter::Finalize();
        const double open = time("BM_OpenXMl/real_time");
        const double save = time("BM_SaveXml/real_time");
        std::printf("\nRatios (goals: the search within 1.1, the others within 1.3):\n");
        std::printf("  student entry load / OpenXMl          %.2f\n",
                    time("BM_StudentEntryLoad/real_time") / open);
        std::printf("  search by name / OpenXMl              %.2f\n",
                    time("BM_SearchByName/real_time") / open);
        std::printf("  save of one student / OpenXMl+SaveXml %.2f\n",
                    time("BM_SaveNewStudent/real_time") / (open + save));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto scene = std::make_unique<Scene>();
    theScene = scene.get();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    theScene = nullptr;
    scene.reset();
    benchmark::Shutdown();
    return 0;
}

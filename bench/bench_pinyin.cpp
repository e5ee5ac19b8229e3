// The search as the user types, on a generated table of 100,000 students whose names come from
// 120 surnames (the polyphonic and compound ones among them) and 400 given-name characters, a
// few Latin names, and 张三 and 赵四 once each. Measured side by side in one run:
//   BM_OpenXMl            Db().OpenXMl of the file, the floor the key goal is stated against;
//   BM_PinyinKeys         the keys of every name made from the open recordset, as the search
//                         window makes them when it has read the table (each character's
//                         readings already known in the run: what every read after the first
//                         costs; the first read's figure is printed apart, see below);
//   BM_NameRanks          the Chinese order of every name (ICU sort keys), made at the first
//                         click on the 名字 heading;
//   BM_SubstringScan/q    QString::contains(q) over the names held as QStrings, one flag per
//                         name: the floor a keystroke's goal is stated against;
//   BM_NameFilter/q       the pinyin match of q over the keys, one flag per name;
//   BM_Keystroke/q        q typed into the search window with 名字 chosen and the box on, until
//                         the grid shows the rows (filter, view and model reset; not painted).
// Goals: keys within 0.3 x OpenXMl; each filter within 2 x the scan of the same text. After the
// runs the ratios are printed (medians with --benchmark_repetitions).
//
// The first keys of the run are timed once before the runs, as the user meets them: the pinyin
// warm-up is started as the program starts it (first thing in main, on its own thread: ICU
// compiling its Han-Latin rules and reading the CJK block), the table is written (the bench's
// own set-up), the login stands until the warm-up has ended (a real one stays on screen for
// seconds), then the table is opened as the search window opens it and its keys are made. The
// warm-up's own time is printed beside them: it is not gone, only moved off the user's path.
//
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_pinyin --benchmark_repetitions=5

#include "BenchSupport.h"

#include "app/FormServices.h"
#include "app/InstantStudentSearch.h"
#include "app/LoginState.h"
#include "app/modIni.h"
#include "controls/DataGrid.h"
#include "controls/UsrText.h"
#include "search/NameCollation.h"
#include "search/PinyinIndex.h"
#include "search/PinyinReader.h"
#include "search/PinyinReadings.h"
#include "store/AppPath.h"
#include "store/Recordset.h"
#include "store/clsCurrentDb.h"
#include "windows/ChildWindows.h"
#include "windows/frmFind.h"
#include "windows/mdiFrm.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRadioButton>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Students = 100000;

// What a clerk types on the way to a name: a first letter, initials, a whole syllable, a mix,
// a syllable inside a name, a character, a whole name in pinyin.
const char* const Queries[] = {"z", "zs", "zhang", "zhangs", "xiaom", "张", "wangxiaoming"};

// ---------------------------------------------------------------------------------------
// The generated table.

const char* const Surnames[] = {
    "王", "李", "张", "刘", "陈", "杨",   "黄",   "赵",   "吴",   "周",   "徐",   "孙",   "马",  "朱", "胡",
    "郭", "何", "高", "林", "罗", "郑",   "梁",   "谢",   "宋",   "唐",   "许",   "韩",   "冯",  "邓", "曹",
    "彭", "曾", "肖", "田", "董", "袁",   "潘",   "于",   "蒋",   "蔡",   "余",   "杜",   "叶",  "程", "苏",
    "魏", "吕", "丁", "任", "沈", "姚",   "卢",   "姜",   "崔",   "钟",   "谭",   "陆",   "汪",  "范", "金",
    "石", "廖", "贾", "夏", "韦", "付",   "方",   "白",   "邹",   "孟",   "熊",   "秦",   "邱",  "江", "尹",
    "薛", "闫", "段", "雷", "侯", "龙",   "史",   "陶",   "黎",   "贺",   "顾",   "毛",   "郝",  "龚", "邵",
    "万", "钱", "严", "覃", "武", "戴",   "莫",   "孔",   "向",   "汤",   "单",   "乐",   "仇",  "区", "解",
    "查", "朴", "盖", "翟", "缪", "欧阳", "司马", "尉迟", "万俟", "长孙", "诸葛", "上官", "令狐"};

const char32_t GivenCharacters[] =
    U"伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉萍红建国文斌辉宇浩然子涵梓轩欣怡思雨佳琪若曦晨阳博雅"
    U"婷嘉俊"
    U"天一鸣紫萱诗梦桐昊皓可馨小宝春花秋月冬梅夏荷志鹏飞海波宏亮永健兰凤云峰成林荣新庆东旭光耀祥瑞德福禄寿喜"
    U"安乐"
    U"康泰和顺昌盛兴旺金银铜铁山水木火土石松柏竹菊梨桃杏李枫杨柳榆槐芝兰蕙莲蓉芙蓓蕾茜莎菲薇蔚蓝青翠碧绿朱丹"
    U"彤"
    U"晓晖晶莹璐瑶琳琼瑾瑜璇珊珍珠宁静怡悦欢喜笑颜心意念慧聪颖睿智哲思远航行重长朝景晟乾坤鑫淼森焱垚磊鑫鹤鹏"
    U"凯旋胜利捷锋锐铭钧铎锦绣纯洁清澄湛深泉溪涛澜滨洲渊沛泽润涵沐浩瀚淳淑娴婉姝媛妍嫣娇媚婵娟姣好妙姗姿韵"
    U"丰益昕昊昱晗暄曜煜炜烨熠灿炫焕然炎彬斌文武威毅坚刚正直诚信仁义礼廉孝悌忠恕谦逊让敬恭俭勤奋发扬振兴中"
    U"华夏邦国家民生永久长远恒常久安定平和谐";

std::string utf8Of(char32_t c)
{
    return QString::fromUcs4(&c, 1).toStdString();
}

std::string generatedName(int id, bench::Lcg& random)
{
    if (id == 33333)
        return "张三";
    if (id == 66666)
        return "赵四";
    if (random.next(100) == 0) {
        // As they stand in the file: the quote escaped inside the attribute.
        static const char* const latin[] = {"Anna Li", "David Wang", "Maria José", "Kevin Zhang",
                                            "O&apos;Brien"};
        return latin[random.next(5)];
    }
    std::string name = Surnames[random.next(std::size(Surnames))];
    const int givenLength = 1 + int(random.next(5) < 3); // two given characters more often than one
    constexpr std::uint32_t pool = std::size(GivenCharacters) - 1;
    for (int k = 0; k < givenLength; ++k)
        name += utf8Of(GivenCharacters[random.next(pool)]);
    return name;
}

void writeTable(const fs::path& folder)
{
    std::string students = bench::shippedTableHead("tblStudent");
    students.reserve(students.size() + std::size_t(Students) * 300);
    bench::Lcg random{20250301u};
    for (int id = 1; id <= Students; ++id) {
        const int age = 14 + int(random.next(5));
        char line[640];
        std::snprintf(line, sizeof line,
                      "\t<z:row id='%d' 学号='%lld' 名字='%s' 性别='%s' 年龄='%d' 联系电话='1%02u%08u'\r\n"
                      "\t\t 家庭地址='北京市海淀区学院路%u号' 民族='汉' 籍贯='河北保定' "
                      "出生年月日='%04d-%02u-%02uT00:00:00' ClassID='%u'/>\r\n",
                      id, 2026000000LL + id, generatedName(id, random).c_str(), random.next(2) ? "男" : "女",
                      age, 30 + random.next(60), random.next(100000000), 1 + random.next(300), 2025 - age,
                      1 + random.next(12), 1 + random.next(28), 1 + random.next(12));
        students += line;
    }
    students += "</rs:data>\r\n</xml>";
    bench::writeFile(folder / "tblStudent.xml", students);
    bench::writeFile(folder / "tblClass.xml", bench::shippedTableHead("tblClass") + "</rs:data>\r\n</xml>");
}

// ---------------------------------------------------------------------------------------
// What every benchmark shares: the folder, the open table, its names, the window.

struct Scene {
    bench::UseFolder useFolder;
    std::unique_ptr<store::Recordset> students;
    std::vector<std::string> names;
    std::vector<QString> qnames;
    double firstKeysMs = 0;
    std::unique_ptr<app::mdiFrm> main;
    app::frmFind* window = nullptr;
    std::vector<std::string> messages; // any box the window shows: a benchmark must show none

    explicit Scene(const fs::path& folder) : useFolder(folder)
    {
        // The search window's way: the table read, its keys made at once from the recordset.
        students = store::Db().OpenXMl("tblStudent");
        if (!students)
            throw std::runtime_error("the generated table did not open");
        const auto start = std::chrono::steady_clock::now();
        {
            app::InstantStudentSearch first(*students);
            benchmark::DoNotOptimize(&first);
        }
        firstKeysMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        const store::ColumnValues& column =
            students->storage().column(std::size_t(students->fieldIndex("名字")));
        if (column.storage() != store::ColumnValues::Storage::Text &&
            column.storage() != store::ColumnValues::Storage::Codes)
            throw std::runtime_error("the names are not held as texts");
        for (std::size_t row = 0; row < column.size(); ++row) {
            names.emplace_back(column.text(row));
            qnames.push_back(QString::fromStdString(names.back()));
        }

        app::setMessagePresenter([this](const app::MessageRequest& request) {
            messages.push_back(request.prompt.toStdString());
            return int(app::MsgOk);
        });
        app::setLoginOk(true);
        app::setCurrentUserLevel(QStringLiteral("3"));
        app::WriteIni(QStringLiteral("InstantFind"), QStringLiteral("1"));
        main = std::make_unique<app::mdiFrm>(app::childWindows());
        main->show();
        QApplication::processEvents();
        if (QMdiSubWindow* sub = main->openChild(QStringLiteral("frmFind")))
            window = qobject_cast<app::frmFind*>(sub->widget());
        if (!window || !window->findChild<QCheckBox*>(QStringLiteral("chkInstant"))->isChecked())
            throw std::runtime_error("the search window did not open with the box on");
        window->findChild<QRadioButton*>(QStringLiteral("OptOp(1)"))->setChecked(true);
    }
    ~Scene()
    {
        main.reset();
        app::setMessagePresenter({});
    }
};

Scene* theScene = nullptr;
double warmUpMs = 0;
double loginWaitMs = 0; // how long the login stood for the warm-up once the table was written
constexpr int WarmedCharacters = 0x9FFF - 0x4E00 + 1;

void BM_OpenXMl(benchmark::State& state)
{
    for (auto _ : state) {
        auto recordset = store::Db().OpenXMl("tblStudent");
        benchmark::DoNotOptimize(recordset.get());
    }
}

void BM_PinyinKeys(benchmark::State& state)
{
    for (auto _ : state) {
        app::InstantStudentSearch search(*theScene->students);
        benchmark::DoNotOptimize(&search);
    }
}

void BM_NameRanks(benchmark::State& state)
{
    const std::vector<std::string_view> names(theScene->names.begin(), theScene->names.end());
    for (auto _ : state) {
        std::vector<std::uint32_t> ranks = search::chineseOrderRanks(names);
        benchmark::DoNotOptimize(ranks.data());
    }
}

void BM_SubstringScan(benchmark::State& state)
{
    const QString typed = QString::fromUtf8(Queries[state.range(0)]);
    const std::vector<QString>& names = theScene->qnames;
    std::vector<std::uint8_t> keeps(names.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < names.size(); ++i)
            keeps[i] = names[i].contains(typed);
        benchmark::DoNotOptimize(keeps.data());
    }
    state.SetLabel(Queries[state.range(0)]);
}

void BM_NameFilter(benchmark::State& state)
{
    search::PinyinIndex index;
    index.reserve(theScene->names.size());
    for (const std::string& name : theScene->names)
        index.add(name);
    std::vector<std::uint8_t> keeps;
    for (auto _ : state) {
        const search::PinyinQuery query(Queries[state.range(0)]);
        index.match(query, keeps);
        benchmark::DoNotOptimize(keeps.data());
    }
    std::size_t found = 0;
    for (const std::uint8_t keep : keeps)
        found += keep;
    state.counters["found"] = double(found);
    state.SetLabel(Queries[state.range(0)]);
}

void BM_Keystroke(benchmark::State& state)
{
    QLineEdit* box = theScene->window->findChild<app::UsrText*>(QStringLiteral("UsrText1"))->textBox();
    const QString typed = QString::fromUtf8(Queries[state.range(0)]);
    for (auto _ : state) {
        state.PauseTiming();
        box->clear();
        state.ResumeTiming();
        box->setText(typed);
    }
    store::Recordset* shown = theScene->window->recordset();
    state.counters["found"] = shown ? shown->recordCount() : -1;
    if (state.range(0) == 1) { // zs: 张三 and 赵四 among the rows shown
        int wanted = 0;
        const int nameColumn = shown->fieldIndex("名字");
        for (int row = 0; row < shown->recordCount(); ++row) {
            const std::string name = shown->valueAt(row, nameColumn).asText();
            wanted += name == "张三" || name == "赵四";
        }
        if (wanted != 2)
            state.SkipWithError("zs did not show 张三 and 赵四");
    }
    if (!theScene->messages.empty())
        state.SkipWithError(theScene->messages.front().c_str());
    state.SetLabel(Queries[state.range(0)]);
}

void everyQuery(benchmark::internal::Benchmark* benchmark)
{
    for (std::size_t q = 0; q < std::size(Queries); ++q)
        benchmark->Arg(int(q));
}

BENCHMARK(BM_OpenXMl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PinyinKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NameRanks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SubstringScan)->Apply(everyQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NameFilter)->Apply(everyQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Keystroke)->Apply(everyQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void printRatios(const bench::MedianReporter& runs)
{
    const double open = runs.time("BM_OpenXMl/real_time");
    std::printf("\nKeys (goal: <= 0.3 x OpenXMl)\n");
    std::printf("  keys / OpenXMl                          %.3f  (%.1f ms / %.1f ms)\n",
                runs.ratio("BM_PinyinKeys/real_time", "BM_OpenXMl/real_time"),
                runs.time("BM_PinyinKeys/real_time"), open);
    std::printf("  first keys of the run / OpenXMl         %.3f  (%.1f ms: the table opened as the window "
                "opens it)\n",
                open > 0 ? theScene->firstKeysMs / open : 0.0, theScene->firstKeysMs);
    std::printf(
        "  the warm-up, on its own thread          %.1f ms  (from the program's start, during the login:\n"
        "                                          ICU's rules compiled, %d characters read;\n"
        "                                          the login waited %.1f ms for it after the set-up)\n",
        warmUpMs, WarmedCharacters, loginWaitMs);
    std::printf("  Chinese name order / OpenXMl            %.3f  (at the first click on 名字)\n",
                runs.ratio("BM_NameRanks/real_time", "BM_OpenXMl/real_time"));
    std::printf("\nA keystroke's filter (goal: <= 2 x the substring scan of the same text)\n");
    std::printf("  typed          filter/scan   keystroke in the window/scan   scan ms\n");
    for (std::size_t q = 0; q < std::size(Queries); ++q) {
        const std::string n = "/" + std::to_string(q) + "/real_time";
        std::printf("  %-14s %11.2f %30.2f %9.2f\n", Queries[q],
                    runs.ratio("BM_NameFilter" + n, "BM_SubstringScan" + n),
                    runs.ratio("BM_Keystroke" + n, "BM_SubstringScan" + n),
                    runs.time("BM_SubstringScan" + n));
    }
}

} // namespace

int main(int argc, char** argv)
{
    search::startPinyinWarmUp(); // where the program starts it
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int status = 1;
    fs::path folder;
    try {
        folder = bench::makeScratchFolder("bench_pinyin"); // first, so that it goes whatever fails
        writeTable(folder);
        // The login: on screen until the warm-up has ended.
        search::PinyinReader& reader = search::processPinyinReader();
        const auto loginStart = std::chrono::steady_clock::now();
        reader.waitForWarmUp();
        loginWaitMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loginStart).count();
        if (!reader.warmedUp())
            throw std::runtime_error("the pinyin warm-up did not read its characters");
        warmUpMs = std::chrono::duration<double, std::milli>(reader.warmUpTime()).count();
        auto scene = std::make_unique<Scene>(folder);
        theScene = scene.get();
        status = bench::runBenchmarks(argc, argv, "bench_pinyin", printRatios);
        theScene = nullptr;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_pinyin: %s\n", error.what());
    }
    std::error_code ignored;
    if (!folder.empty())
        fs::remove_all(folder, ignored);
    return status;
}

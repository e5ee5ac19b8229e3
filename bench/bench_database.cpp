// Opening tblStudent from PostgreSQL beside opening its file: a generated table of 100,000
// students (the shipped declarations, realistic Chinese values), written as a file and copied
// into a database on a server of the bench's own (initdb in a temporary folder, postgres as a
// child process on a Unix socket, as the database tests start one; it goes down with the bench,
// also when the bench is killed). BM_OpenFile reads the file into a recordset as the program
// opens a table; BM_OpenDatabase reads the same rows from the database into the same recordset,
// connected already, as a running program is (the read goes in parts over several connections
// in one snapshot, the further connections kept from the read before). Goal: the database
// within 3x of the file. Build Release and run bench_database; the ratio is printed after the
// runs.

#include "BenchSupport.h"
#include "database/PgTableSource.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "support/PostgresServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

constexpr int Students = 100000;

struct Scene {
    testsupport::PostgresServer server;
    std::filesystem::path folder;
    std::unique_ptr<database::PgTableSource> source;
};
Scene* theScene = nullptr;

std::string studentsFile()
{
    static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
    static const char* const givenNames[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "子涵", "浩然"};
    static const char* const places[] = {"北京", "河北保定", "山东济南", "四川成都", "浙江杭州"};
    static const char* const addresses[] = {"北京市海淀区学院路", "上海市浦东新区中山路",
                                            "成都市武侯区人民大道"};
    std::string students = bench::shippedTableHead("tblStudent");
    bench::Lcg random{20240901u};
    for (int id = 1; id <= Students; ++id) {
        const int age = 14 + int(random.next(5));
        const std::string name =
            std::string(surnames[id % 10]) + givenNames[(id / 10) % 10] + std::to_string(id);
        char line[640];
        std::snprintf(line, sizeof line,
                      "\t<z:row id='%d' 学号='%lld' 名字='%s' 性别='%s' 年龄='%d' 联系电话='1%02u%08u'\r\n"
                      "\t\t 家庭地址='%s%u号' 民族='汉' 籍贯='%s' 出生年月日='%04d-%02u-%02uT00:00:00' "
                      "ClassID='%u'/>\r\n",
                      id, 2026000000LL + id, name.c_str(), random.next(2) ? "男" : "女", age,
                      30 + random.next(60), random.next(100000000), addresses[random.next(3)],
                      1 + random.next(300), places[random.next(5)], 2025 - age, 1 + random.next(12),
                      1 + random.next(28), 1 + random.next(12));
        students += line;
    }
    return students + "</rs:data>\r\n</xml>";
}

void setUp(Scene& scene)
{
    if (!scene.server.start())
        throw std::runtime_error("no PostgreSQL server: " +
                                 (scene.server.skipReason() + scene.server.problem()).toStdString());
    const std::string database = scene.server.createDatabase();
    if (database.empty())
        throw std::runtime_error("no database: " + scene.server.problem().toStdString());
    scene.folder = bench::makeScratchFolder("bench_database");
    const std::filesystem::path path = scene.folder / "tblStudent.xml";
    bench::writeFile(path, studentsFile());

    scene.source = std::make_unique<database::PgTableSource>(scene.server.databaseUrl(database));
    const store::Table students = store::readTableFile(path.string());
    std::vector<store::Table> empty(scene.source->tables().size());
    std::vector<const store::Table*> tables;
    for (std::size_t k = 0; k < empty.size(); ++k)
        tables.push_back(scene.source->tables()[k].name == "tblStudent" ? &students : &empty[k]);
    scene.source->fillEmpty(tables);
    scene.server.execute(database, "VACUUM ANALYZE");
}

void BM_OpenFile(benchmark::State& state)
{
    const std::string path = (theScene->folder / "tblStudent.xml").string();
    for (auto _ : state) {
        auto recordset = std::make_unique<store::Recordset>(store::readColumnsFile(path));
        benchmark::DoNotOptimize(recordset->recordCount());
    }
}

void BM_OpenDatabase(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<store::Recordset> recordset = theScene->source->read("tblStudent");
        if (recordset->recordCount() != Students)
            state.SkipWithError("the database does not hold every student");
        benchmark::DoNotOptimize(recordset->recordCount());
    }
}

BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

void printRatios(const bench::MedianReporter& runs)
{
    std::printf("\nRatio (goal: within 3):\n");
    std::printf("  open 100,000 students from PostgreSQL / from the file  %.2f\n",
                runs.ratio("BM_OpenDatabase/real_time", "BM_OpenFile/real_time"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Scene scene;
    try {
        setUp(scene);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_database: %s\n", error.what());
        return 1;
    }
    theScene = &scene;
    const int status = bench::runBenchmarks(argc, argv, "bench_database", printRatios);
    theScene = nullptr;
    std::filesystem::remove_all(scene.folder);
    return status;
}

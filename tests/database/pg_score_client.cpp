// One clerk of the load test: enters COUNT scores into tblExam of the database at URL, one save
// per score as the score entry window saves them, and says "saved N" after each save that
// committed. Scores are named after the client and their number ("c3-0042"), so the test can
// tell whose rows are there.

#include "database/PgTableSource.h"
#include "store/StoreError.h"
#include "store/TableChanges.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: pg_score_client URL CLIENT COUNT\n");
        return 2;
    }
    const std::string client = argv[2];
    const int count = std::atoi(argv[3]);
    try {
        database::PgTableSource source(argv[1]);
        store::TableChanges changes;
        changes.schema = database::findTable(source.tables(), "tblExam")->schema;
        for (int entry = 0; entry < count; ++entry) {
            char name[32];
            std::snprintf(name, sizeof name, "c%s-%04d", client.c_str(), entry);
            changes.added = {{store::Value(), store::Value::text("语文"), store::Value::text(name),
                              store::Value::real(entry % 100), store::Value::text(name + 1)}};
            const store::SaveResult result = source.save("tblExam", changes, nullptr);
            if (result.kind != store::SaveResult::Kind::Saved) {
                std::fprintf(stderr, "entry %d not saved\n", entry);
                return 1;
            }
            std::printf("saved %d\n", entry + 1);
            std::fflush(stdout);
        }
    } catch (const store::StoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

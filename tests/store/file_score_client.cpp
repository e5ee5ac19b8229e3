// One clerk of the load test on the table files: enters COUNT scores into tblExam of the program
// folder FOLDER, one save per score through the save every window makes (Db's file source: the
// table's lock, a fresh read, the merge, the atomic write with its backup), and says "saved N"
// after each save that was written. Scores
// are named after the client and their number ("c3-0042"), so the test can tell whose rows are
// there.

#include "store/AppPath.h"
#include "store/StoreError.h"
#include "store/TableChanges.h"
#include "store/clsCurrentDb.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: file_score_client FOLDER CLIENT COUNT\n");
        return 2;
    }
    store::setProgramFolder(argv[1]);
    const std::string client = argv[2];
    const int count = std::atoi(argv[3]);
    try {
        std::unique_ptr<store::Recordset> scores = store::Db().OpenXMl("tblExam");
        if (!scores) {
            std::fprintf(stderr, "no tblExam in %s\n", argv[1]);
            return 1;
        }
        store::TableChanges changes;
        changes.schema = scores->schema();
        scores.reset();
        const int subject = changes.schema.indexOf("科目");
        const int student = changes.schema.indexOf("学生");
        const int score = changes.schema.indexOf("分数");
        for (int entry = 0; entry < count; ++entry) {
            char name[32];
            std::snprintf(name, sizeof name, "c%s-%04d", client.c_str(), entry);
            std::vector<store::Value> row(changes.schema.columns.size());
            row[std::size_t(subject)] = store::Value::text("语文");
            row[std::size_t(student)] = store::Value::text(name);
            row[std::size_t(score)] = store::Value::real(entry % 100);
            changes.added = {row};
            const store::SaveResult saved = store::Db().source().save("tblExam", changes, nullptr);
            if (saved.kind != store::SaveResult::Kind::Saved) {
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

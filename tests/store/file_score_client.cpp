// One clerk of the load test on the table files: enters COUNT scores into tblExam of the program
// folder FOLDER through the save every window makes (Db's file source: the table's lock, a fresh
// read, the merge, the atomic write with its backup); see support/ScoreClient.h.

#include "store/AppPath.h"
#include "store/clsCurrentDb.h"
#include "support/ScoreClient.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: file_score_client FOLDER CLIENT COUNT\n");
        return 2;
    }
    store::setProgramFolder(argv[1]);
    try {
        const std::unique_ptr<store::Recordset> scores = store::Db().OpenXMl("tblExam");
        if (!scores) {
            std::fprintf(stderr, "no tblExam in %s\n", argv[1]);
            return 1;
        }
        return loadtest::enterScores(store::Db().source(), scores->schema(), argv[2], std::atoi(argv[3]));
    } catch (const store::StoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

// One clerk of the load test on PostgreSQL: enters COUNT scores into tblExam of the database at
// URL, one save per score as the score entry window saves them; see support/ScoreClient.h.

#include "database/PgTableSource.h"
#include "support/ScoreClient.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: pg_score_client URL CLIENT COUNT\n");
        return 2;
    }
    try {
        database::PgTableSource source(argv[1]);
        return loadtest::enterScores(source, database::findTable(source.tables(), "tblExam")->schema, argv[2],
                                     std::atoi(argv[3]));
    } catch (const store::StoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

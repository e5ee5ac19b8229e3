#pragma once

// What a clerk of the load tests does, on the files or on a database: enters `count` scores into
// tblExam through the source, one save per score as the score entry saves them, and says
// "saved N" after each save that was written. Scores are named after the client and their number
// ("c3-0042"), so the test can tell whose rows are there. Header only: the store.

#include "store/StoreError.h"
#include "store/TableChanges.h"

#include <cstdio>
#include <string>
#include <vector>

namespace loadtest {

inline int enterScores(store::TableSource& source, const store::Schema& scores, const std::string& client,
                       int count)
{
    store::TableChanges changes;
    changes.schema = scores;
    const int subject = scores.indexOf("科目");
    const int student = scores.indexOf("学生");
    const int score = scores.indexOf("分数");
    const int number = scores.indexOf("学号");
    try {
        for (int entry = 0; entry < count; ++entry) {
            char name[32];
            std::snprintf(name, sizeof name, "c%s-%04d", client.c_str(), entry);
            std::vector<store::Value> row(scores.columns.size());
            row[std::size_t(subject)] = store::Value::text("语文");
            row[std::size_t(student)] = store::Value::text(name);
            row[std::size_t(score)] = store::Value::real(entry % 100);
            if (number >= 0)
                row[std::size_t(number)] = store::Value::text(name + 1);
            changes.added = {row};
            if (source.save("tblExam", changes, nullptr).kind != store::SaveResult::Kind::Saved) {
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

} // namespace loadtest

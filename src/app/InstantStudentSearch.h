#pragma once

// The student search window's search as the user types, over one read of tblStudent: 学号 by
// its beginning, 名字 by its characters or their pinyin anywhere in the name (zs, zhangsan,
// xiaom: search/PinyinIndex.h), 年龄 as a whole number; and the names in the order a Chinese
// reader expects (search/NameCollation.h). The pinyin keys are made once, when the search is
// made for a table just read; a keystroke only filters the rows with them.
//
// It filters and sorts the recordset it is given, which must keep its rows while this lives;
// the filter and sort it sets stay valid in the recordset after it has gone.

#include "search/PinyinIndex.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace store {
class Recordset;
}

namespace app {

// The whole number an age search text denotes, or none ("1.2.3", "十八", an empty text, 18.5).
std::optional<std::int64_t> searchedAge(const QString& text);

class InstantStudentSearch {
public:
    enum class Field { Number, Name, Age };

    explicit InstantStudentSearch(store::Recordset& students);
    InstantStudentSearch(const InstantStudentSearch&) = delete;
    InstantStudentSearch& operator=(const InstantStudentSearch&) = delete;

    // Leaves visible the students whose field matches the text, in the order they are shown;
    // every student for an empty text (or one of white space alone, for 名字).
    void filter(Field field, const QString& text);
    // The visible students by name in Chinese order (descending on request), or back in file
    // order for none.
    void sortByName(std::optional<Qt::SortOrder> order);

private:
    store::Recordset& m_students;
    int m_numberColumn;
    int m_nameColumn;
    search::PinyinIndex m_names;            // by row in file order
    std::vector<std::uint32_t> m_nameRanks; // made at the first sort
};

} // namespace app

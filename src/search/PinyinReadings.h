#pragma once

// The pinyin a Han character can be typed as: every reading it has, in lower case and without
// tone marks ("长" gives chang and zhang). The readings come from ICU's Han-Latin
// transliteration (the common reading), its Names variant (the reading a character takes as
// a surname: 曾 zeng, 单 shan, 仇 qiu) and a small table of the other readings of characters
// common in names, which ICU's data does not give (行 hang, 覃 qin, 朴 piao).
//
// A reading with ü is given twice, as it is typed: with v and with u (绿 lv and lu).
//
// Each character is read once per process (PinyinReader.h): a transliteration costs some
// microseconds, and ICU compiles its Han-Latin rules (about a tenth of a second) the first time
// only. The program starts the warm-up that does both as it starts.

#include <string>
#include <string_view>
#include <vector>

namespace search {

// The readings of one character, no reading twice, ICU's common one first; empty for a
// character that is not Han. Throws std::runtime_error when ICU's transliterators cannot be
// made (its data missing). Thread safe.
const std::vector<std::string>& pinyinReadings(char32_t character);

// Starts the process's warm-up on a thread of its own and returns at once; a second call does
// nothing. The thread is stopped and waited for when the process ends normally.
void startPinyinWarmUp();

// The readings the table adds to ICU's for a character ("hang xing heng" for 行); empty for a
// character the table does not hold.
std::string_view extraReadings(char32_t character);

} // namespace search

#pragma once

// Names in the order a Chinese reader expects them: ICU's collation for Chinese, which orders
// Han characters by their pinyin (阿 before 白 before 陈 before 张) rather than by code point.

#include <cstdint>
#include <string_view>
#include <vector>

namespace search {

// The place of each name (UTF-8) in that order: ranks[i] < ranks[j] when names[i] comes
// before names[j], and equal names share a rank. Throws std::runtime_error when ICU has no
// collation for Chinese.
std::vector<std::uint32_t> chineseOrderRanks(const std::vector<std::string_view>& names);

} // namespace search

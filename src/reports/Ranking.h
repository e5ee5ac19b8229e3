#pragma once

// Ranks by a figure, highest first, ties sharing a rank and the next rank counting them all:
// 98, 95, 95, 90 rank 1, 2, 2, 4.

#include <optional>
#include <vector>

namespace reports {

// The rank of each value (0 for one without a value, which has no rank).
std::vector<int> competitionRanks(const std::vector<std::optional<double>>& values);

} // namespace reports

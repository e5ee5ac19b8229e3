/*
 * Ranks values by sorting their indices, so the result keeps the input's order.
 */
#include "reports/Ranking.h"

#include <algorithm>

namespace reports {

std::vector<int> competitionRanks(const std::vector<std::optional<double>>& values)
{
    std::vector<int> order;
    order.reserve(values.size());
    for (int i = 0; i < int(values.size()); ++i) {
        if (values[std::size_t(i)])
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&values](int a, int b) { return *values[std::size_t(a)] > *values[std::size_t(b)]; });
    std::vector<int> ranks(values.size(), 0);
    // For 95, 98, none, 95 the order is 1, 0, 3 and the ranks become 2, 1, 0, 2. A further 90
    // would take place 3, hence rank 4.
    for (std::size_t place = 0; place < order.size(); ++place) {
        const auto index = std::size_t(order[place]);
        const bool tied = place > 0 && *values[index] == *values[std::size_t(order[place - 1])];
        ranks[index] = tied ? ranks[std::size_t(order[place - 1])] : int(place) + 1;
    }
    return ranks;
}

} // namespace reports

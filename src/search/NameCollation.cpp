/*
 * Gives each name its rank in ICU's Chinese collation order, so that callers can order names by
 * comparing integers. Each name is turned into a sort key, the keys are laid end to end in one
 * string, and an index array is sorted by them. The ranks come back in the order of the input
 * names, and names with equal keys share a rank.
 */
#include "search/NameCollation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>

namespace search {

namespace {

// Made once: the Chinese tailoring takes a few milliseconds to load.
const icu::Collator& chineseCollator()
{
    // If the set-up throws, the static stays uninitialised and the next call tries again.
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale("zh"), status));
        if (U_FAILURE(status) || !made)
            throw std::runtime_error(std::string("ICU has no collation for Chinese (") + u_errorName(status) +
                                     ")");
        return made;
    }();
    return *collator;
}

} // namespace

std::vector<std::uint32_t> chineseOrderRanks(const std::vector<std::string_view>& names)
{
    const icu::Collator& collator = chineseCollator();
    static std::mutex collatorUse; // getSortKey is not documented as safe on one collator from two threads
    const std::lock_guard lock(collatorUse);

    // One sort key per name, compared as bytes: a comparison no longer walks the collation rules.
    std::string keys;
    // Holds one more offset than there are names: key i runs from starts[i] to starts[i + 1], so
    // the leading 0 is needed.
    std::vector<std::uint32_t> starts{0};
    starts.reserve(names.size() + 1);
    std::vector<std::uint8_t> buffer(64);
    for (const std::string_view name : names) {
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
            icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
        std::int32_t length =
            collator.getSortKey(text, buffer.data(), static_cast<std::int32_t>(buffer.size()));
        // getSortKey() returns the length it needs even when the buffer is too small. A 90-byte
        // key in the 64-byte buffer is therefore fetched again after growing, and the larger
        // buffer serves the names that follow.
        if (length > static_cast<std::int32_t>(buffer.size())) {
            buffer.resize(static_cast<std::size_t>(length));
            length = collator.getSortKey(text, buffer.data(), length);
        }
        keys.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
        starts.push_back(static_cast<std::uint32_t>(keys.size()));
    }
    const auto key = [&](std::uint32_t i) {
        return std::string_view(keys).substr(starts[i], starts[i + 1] - starts[i]);
    };

    std::vector<std::uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0u);
    // The sort may leave equal keys in any order, which does not show because they get the same
    // rank.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    std::vector<std::uint32_t> ranks(names.size());
    std::uint32_t rank = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // The rank moves on only when the key changes, and then jumps to the position: keys A, B,
        // B, C give 0, 1, 1, 3.
        if (k > 0 && key(order[k]) != key(order[k - 1]))
            rank = static_cast<std::uint32_t>(k);
        ranks[order[k]] = rank;
    }
    return ranks;
}

} // namespace search

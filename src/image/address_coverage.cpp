#include "image/address_coverage.h"

#include <iterator>

namespace pellion {

bool AddressCoverage::addAnywhere(std::uint32_t start, std::uint32_t end,
                                  std::uint32_t& givenTwice) {
    if (start >= end) return true;

    // The range that ends at or before `start` and the one after it; for a
    // record that continues the previous one they are known without a search.
    Ranges::iterator before;
    Ranges::iterator after;
    if (last_ != ranges_.end() && last_->second == start) {
        before = last_;
        after = std::next(last_);
    } else {
        after = ranges_.upper_bound(start);
        before = after == ranges_.begin() ? ranges_.end() : std::prev(after);
    }
    if (before != ranges_.end() && before->second > start) {
        givenTwice = start;
        return false;
    }
    if (after != ranges_.end() && after->first < end) {
        givenTwice = after->first;
        return false;
    }

    Ranges::iterator joined;
    if (before != ranges_.end() && before->second == start) {
        before->second = end;
        joined = before;
    } else {
        joined = ranges_.emplace_hint(after, start, end);
    }
    if (after != ranges_.end() && after->first == end) {
        joined->second = after->second;
        ranges_.erase(after);
    }
    last_ = joined;
    const auto next = std::next(joined);
    nextStart_ = next == ranges_.end() ? kNoRange : next->first;
    return true;
}

}  // namespace pellion

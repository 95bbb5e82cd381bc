// The flash addresses the records of one file have given so far, so that a
// record giving an address a second time is found. Two records for one address
// cannot both be right: the later one would silently replace the earlier one
// inside a block, or, in a block of its own, program a chunk a second time,
// which leaves neither value in the flash (programming only clears bits).
//
// The addresses are kept as disjoint ranges. Records mostly come in ascending
// order, each right behind the one before: such a record only moves the end of
// the range it continues, inline, without a search or an allocation (every
// record of a file passes through here).
#pragma once

#include <cstdint>
#include <map>

namespace pellion {

class AddressCoverage {
  public:
    // Adds the addresses [start, end) and returns true. When one of them was
    // given before, nothing is added, `givenTwice` is the lowest such address
    // and the result is false. (A plain flag: an optional returned here costs
    // a stall on every record where the compiler builds it in memory.)
    bool add(std::uint32_t start, std::uint32_t end, std::uint32_t& givenTwice) {
        if (last_ != ranges_.end() && last_->second == start && end < nextStart_) {
            last_->second = end;
            return true;
        }
        return addAnywhere(start, end, givenTwice);
    }

  private:
    using Ranges = std::map<std::uint32_t, std::uint32_t>;  // start -> end, never touching
    static constexpr std::uint64_t kNoRange = std::uint64_t{1} << 32;

    bool addAnywhere(std::uint32_t start, std::uint32_t end, std::uint32_t& givenTwice);

    Ranges ranges_;
    Ranges::iterator last_ = ranges_.end();  // the range the previous record went into
    std::uint64_t nextStart_ = kNoRange;     // where the range after it starts
};

}  // namespace pellion

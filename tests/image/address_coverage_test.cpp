/*
 * Feeds ranges of flash addresses one by one to an AddressCoverage and checks each answer: taken,
 * or refused with the first address that an earlier range already gave. A table holds named
 * sequences, and one loop runs each of them on an object of its own, so a step sees only what the
 * earlier steps of its own sequence left.
 */
#include "image/address_coverage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pellion {
namespace {

struct Added {
    // The range is half-open: {0, 16} followed by {16, 32} shares no address, while {8, 9} asks
    // about address 8 alone.
    std::uint32_t start, end;
    std::optional<std::uint32_t> givenBefore;  // the address add() says was given twice
};

// Each sequence is added in order; every answer must match, so a range that
// was refused must also have left nothing behind.
TEST(AddressCoverage, FindsTheFirstAddressGivenTwice) {
    struct Case {
        std::string name;
        std::vector<Added> steps;
    };
    const std::vector<Case> cases = {
        {"ascending, side by side", {{0, 16, {}}, {16, 32, {}}, {32, 48, {}}, {8, 9, 8}}},
        {"gaps stay free", {{0, 16, {}}, {256, 272, {}}, {16, 256, {}}, {255, 257, 255}}},
        {"descending, side by side", {{32, 48, {}}, {16, 32, {}}, {0, 16, {}}, {47, 48, 47}}},
        {"reaching into a later range", {{100, 110, {}}, {90, 101, 100}, {90, 100, {}}}},
        {"spanning a whole range", {{100, 110, {}}, {50, 200, 100}, {50, 100, {}}}},
        {"a refused range leaves no trace", {{10, 20, {}}, {5, 15, 10}, {5, 10, {}}}},
        {"joining two ranges", {{0, 10, {}}, {20, 30, {}}, {10, 20, {}}, {0, 30, 0}, {29, 31, 29}}},
        {"empty ranges give nothing", {{5, 5, {}}, {5, 5, {}}, {0, 10, {}}, {7, 7, {}}}},
        {"top of the flash and beyond",
         {{0xFFFFF0, 0x1000010, {}}, {0x1000000, 0x1000001, 0x1000000}}},
    };
    for (const Case& c : cases) {
        AddressCoverage coverage;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Added& step = c.steps[i];
            std::uint32_t twice = 0;
            const bool added = coverage.add(step.start, step.end, twice);
            // `twice` counts only after a refusal. After {10, 20}, adding {5, 15} must answer 10,
            // and {5, 10} must then still be taken.
            EXPECT_EQ(added ? std::nullopt : std::optional(twice), step.givenBefore)
                << c.name << ", step " << i;
        }
    }
}

}  // namespace
}  // namespace pellion

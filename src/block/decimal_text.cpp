/*
 * Reads the number in one pass, with a single index that only moves forward.
 */
#include "block/decimal_text.h"

#include <algorithm>

namespace pellion {

std::int64_t AtoiValue(std::string_view text) {
    constexpr std::int64_t kCap = 1'000'000'000'000;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at every digit keeps the product within 10^13 + 9, far inside 64 bits.
        value = std::min(kCap, value * 10 + (text[i] - '0'));
    }
    return negative ? -value : value;
}

}  // namespace pellion

// Decimal numbers read the way C's atoi reads them, for the texts of the
// configuration and the dialog that are specified that way (the line
// settings' rate, the number of a port-list entry).
#pragma once

#include <cstdint>
#include <string_view>

namespace pellion {

// Leading white space, an optional sign, digits up to the first non-digit;
// 0 without digits. Saturates at +/-10^12 instead of overflowing.
std::int64_t AtoiValue(std::string_view text);

}  // namespace pellion

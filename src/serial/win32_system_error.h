// The system's own words for a Windows error code (FormatMessageA).
#pragma once

#include <cstdint>
#include <string>

namespace pellion {

// FormatMessageA's text for code, without its line end, or "system error
// <code>" when the system has none.
std::string SystemErrorText(std::uint32_t code);

}  // namespace pellion

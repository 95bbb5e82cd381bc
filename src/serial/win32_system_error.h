// The system's own words for a Windows error code (FormatMessageA), and the
// reason an open of a serial port failed, as the log and the user read it.
#pragma once

#include <cstdint>
#include <string>

namespace pellion {

// FormatMessageA's text for code, without its line end, or "system error
// <code>" when the system has none.
std::string SystemErrorText(std::uint32_t code);

// Why CreateFileA refused a port: "in use by another program" for a port
// another program holds (access denied, a sharing violation), else the
// system's text.
std::string OpenFailureReason(std::uint32_t code);

}  // namespace pellion

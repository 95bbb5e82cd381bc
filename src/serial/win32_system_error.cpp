/*
 * Looks up the system's text for an error code and trims its end, so that it can close a one-line
 * message.
 */
#include "serial/win32_system_error.h"

#include <windows.h>

#include <array>

namespace pellion {

std::string SystemErrorText(std::uint32_t code) {
    std::array<char, 512> text{};
    // Inserts are ignored because no arguments are passed for placeholders such as %1.
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text.data(),
                         static_cast<DWORD>(text.size()), nullptr);
    std::string message(text.data(), length);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    // A failed lookup returns length 0 and ends here too.
    if (message.empty()) return "system error " + std::to_string(code);
    return message;
}

}  // namespace pellion

/*
 * Looks up the signal's text in the C library, with null turned into an empty string.
 */
#include <cstring>

#include "station/signal_name.h"

namespace pellion {

std::string SignalName(int number) {
    const char* name = ::strsignal(number);
    return name ? name : "";
}

}  // namespace pellion

// The system's name of a signal that ended a child ("Segmentation fault"),
// for the result a radio's row gives. Empty where the system has none: on
// Windows no process ends by a signal (signal_name_posix.cpp,
// signal_name_win32.cpp).
#pragma once

#include <string>

namespace pellion {

std::string SignalName(int number);

}  // namespace pellion

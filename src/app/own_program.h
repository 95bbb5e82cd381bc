// The file of the program this process runs, so that a station starts this
// very copy, with the configuration and image it carries, for every radio.
// Empty when the system cannot say. The platform gives it
// (own_program_posix.cpp: /proc/self/exe; own_program_win32.cpp:
// GetModuleFileNameA).
#pragma once

#include <string>

namespace pellion {

std::string OwnProgram();

}  // namespace pellion

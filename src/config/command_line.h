// The command line: each blank-separated piece "/<letter><argument>" overrides
// one field of the ConfigBlock (or, with /f, imports an S-record file into its
// image store).
#pragma once

#include <string>
#include <string_view>

namespace pellion {

// Applies the options of the argument text in order; a later option overrides
// an earlier one with the same target. Pieces that do not begin with '/',
// unknown (or upper-case) letters and an empty text change nothing. An
// argument longer than its field is cut to the field's width - 1 characters;
// /s characters beyond the 20-byte ModeFlags slot are ignored.
void ApplyCommandLine(std::string_view argumentText);

// The argument text of a program that received its arguments as a list:
// argv[1..argc-1] joined by single blanks ("" when there are none).
std::string JoinArguments(int argc, char** argv);

}  // namespace pellion

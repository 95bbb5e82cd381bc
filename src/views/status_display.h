// How a static text shows a status: the lines it breaks into. CR LF (or a
// lone LF) ends a line; a TAB or a lone CR shows as a blank. Inside
// parentheses, which quote a frame ("Command Canceled. (#CFLWR\t...\r\n)"),
// line ends show as blanks too, so a quoted frame keeps to its one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellion {

std::vector<std::string> DisplayLines(std::string_view text);

// The lines fitted to `room` lines: those past the room are joined, with a
// blank, onto the last one that fits (which the view then shortens).
std::vector<std::string> FitLines(std::vector<std::string> lines, std::size_t room);

}  // namespace pellion

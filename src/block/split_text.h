// Cutting a text at a separator: used with " " for the command line, ':' for
// the line settings and TAB for replies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellion {

// k occurrences of the separator give k + 1 pieces in text order, the last
// running to the end of the text; empty pieces (two separators in a row, or
// one at either end) count, so an empty text is one empty piece. An empty
// separator (nothing to cut at) gives an empty list.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

}  // namespace pellion

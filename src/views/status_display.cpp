/*
 * Splits a text into display lines in one pass, then folds surplus lines together from the end
 * until they fit.
 */
#include "views/status_display.h"

namespace pellion {

std::vector<std::string> DisplayLines(std::string_view text) {
    // Starting with one line keeps back() valid; an empty text gives one empty line.
    std::vector<std::string> lines(1);
    int depth = 0;  // parentheses open
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if (lineEnd) {
            if (c == '\r') ++i;  // CR LF is one line end
            if (depth > 0) {
                lines.back() += ' ';
            } else {
                lines.emplace_back();
            }
            continue;
        }
        if (c == '(') ++depth;
        // A stray ')' is ignored, so depth never goes negative.
        if (c == ')' && depth > 0) --depth;
        lines.back() += (c == '\t' || c == '\r') ? ' ' : c;
    }
    return lines;
}

std::vector<std::string> FitLines(std::vector<std::string> lines, std::size_t room) {
    if (room == 0) return {};
    // Joining from the back keeps the order: a, b, c in room 2 gives a, "b c".
    while (lines.size() > room) {
        std::string last = std::move(lines.back());
        lines.pop_back();
        lines.back() += ' ' + last;
    }
    return lines;
}

}  // namespace pellion

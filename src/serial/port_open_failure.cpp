/*
 * Joins the non-empty lines of a text into one, adding a full stop where a line lacks an end mark:
 * "In use" and "Close it." become "In use. Close it."
 */
#include "serial/port_open_failure.h"

namespace pellion {
namespace {

bool EndsSentence(std::string_view text) {
    // text must not be empty, since back() needs a last character; OnOneLine tests for that first.
    const char last = text.back();
    return last == '.' || last == '!' || last == '?';
}

}  // namespace

std::string OnOneLine(std::string_view text) {
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            // Each line reads as a sentence of its own.
            if (!line.empty()) line += EndsSentence(line) ? " " : ". ";
            line += piece;
        }
        start = end + 1;
    }
    return line;
}

}  // namespace pellion

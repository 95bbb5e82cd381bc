/*
 * Cuts a text at each separator, left to right, into pieces that own their characters.
 */
#include "block/split_text.h"

namespace pellion {

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    // An empty separator would match at begin forever, so the loop would not end.
    if (separator.empty()) return pieces;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = text.find(separator, begin);
        if (at == std::string_view::npos) {
            // The rest counts even when empty: "a," cut at "," gives "a" and "".
            pieces.emplace_back(text.substr(begin));
            return pieces;
        }
        pieces.emplace_back(text.substr(begin, at - begin));
        begin = at + separator.size();
    }
}

}  // namespace pellion

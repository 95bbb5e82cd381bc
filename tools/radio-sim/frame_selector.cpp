/*
 * Parses the text of a selector from left to right and then matches frames against it.
 * ParseFrameSelector leaves occurrence at 0 when no number is given, and FrameRule::Matches reads
 * that 0 as every frame with the command. The caller does the counting; besides its selector, a
 * rule remembers no more than the chosen frame.
 */
#include "frame_selector.h"

#include <charconv>

namespace pellion::sim {

namespace {

bool IsCommand(std::string_view text) {
    if (text.size() != 5) return false;
    for (char c : text) {
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}

}  // namespace

std::optional<FrameSelector> ParseFrameSelector(std::string_view text, std::string& error) {
    const std::string original(text);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    FrameSelector selector;
    const std::size_t colon = text.find(':');
    const std::string_view command = text.substr(0, colon);
    if (!IsCommand(command)) {
        error = "'" + original + "': expected a five-letter command such as CFLWR";
        return std::nullopt;
    }
    selector.command = std::string(command);
    if (colon == std::string_view::npos) return selector;

    std::string_view rest = text.substr(colon + 1);
    const std::size_t second = rest.find(':');
    const std::string_view number = rest.substr(0, second);
    // from_chars takes no sign or blank and stops at the first other character, so 5x is caught by
    // the end test and a number too large by ec. A 0 is refused because it stands for every frame.
    const auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), selector.occurrence);
    if (number.empty() || ec != std::errc{} || end != number.data() + number.size() ||
        selector.occurrence == 0) {
        error = "'" + original + "': the occurrence must be a whole number from 1";
        return std::nullopt;
    }
    if (second == std::string_view::npos) return selector;
    if (rest.substr(second + 1) != "always") {
        error = "'" + original + "': only \"always\" may follow the occurrence";
        return std::nullopt;
    }
    selector.repeats = true;
    return selector;
}

bool FrameRule::Matches(std::string_view command, std::uint32_t count, std::string_view frame) {
    if (command != selector_.command) return false;
    if (selector_.occurrence == 0) return true;
    if (count == selector_.occurrence) {
        // Kept only for a repeating rule; otherwise chosenFrame_ stays empty and the last line is
        // false for later counts.
        if (selector_.repeats) chosenFrame_ = std::string(frame);
        return true;
    }
    return chosenFrame_ && count > selector_.occurrence && *chosenFrame_ == frame;
}

}  // namespace pellion::sim

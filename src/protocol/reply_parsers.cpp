/*
 * Each reader works on one complete frame and reports a malformed one through its return value.
 * The version and model readers both go through MiddleField, then apply their own length limit.
 */
#include "protocol/reply_parsers.h"

#include <algorithm>

#include "block/hex_text.h"
#include "block/split_text.h"

namespace pellion {

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

std::string_view TrimBlanks(std::string_view in) {
    auto first = std::find_if_not(in.begin(), in.end(), IsBlank);
    // The backward search stops at first, so an all-blank input gives an empty view instead of
    // running past the start.
    auto last = std::find_if_not(in.rbegin(), std::make_reverse_iterator(first), IsBlank).base();
    return std::string_view(first, last);
}

std::optional<std::string> MiddleField(std::string_view frame) {
    auto pieces = SplitText(frame, "\t");
    // "#CMDND\tPX417R-AIS\t00\r\n" splits into tag, name and checksum; an extra TAB makes four
    // pieces and is refused.
    if (pieces.size() != 3) return std::nullopt;
    return std::move(pieces[1]);
}

VersionReply ParseVersionReply(std::string_view frame) {
    VersionReply reply{std::string(kNoVersionText), std::string(kUnknownVersionLabel)};
    const auto field = MiddleField(frame);
    if (!field || field->size() > kVersionTextCapacity) return reply;
    reply.currentVersionText = std::string(TrimBlanks(*field));
    const bool readable = !reply.currentVersionText.empty() &&
                          static_cast<signed char>(reply.currentVersionText[0]) >= 32;
    reply.label = std::string(kCurrentVersionLabel) +
                  (readable ? reply.currentVersionText : std::string(kUnreadableVersion));
    return reply;
}

std::optional<std::string> ModelNameField(std::string_view frame) {
    const auto field = MiddleField(frame);
    if (!field || field->size() > kModelNameCapacity) return std::nullopt;
    return field;
}

int FlashStatusValue(std::string_view frame) {
    // Index 6 is the TAB after the six-character tag. Digits worth 1 and 10 give 26.
    const char high = frame.size() > 7 ? frame[7] : '\0';
    const char low = frame.size() > 8 ? frame[8] : '\0';
    return HexDigitValue(high) * 16 + HexDigitValue(low);
}

}  // namespace pellion

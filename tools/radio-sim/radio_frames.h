// The radio's view of the wire frames: checking a received request's layout
// and building replies with their checksums. The checksum rule itself is the
// shared frame code's.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellion::sim {

struct Request {
    std::string_view command;              // five letters, without '#'
    std::vector<std::string_view> fields;  // between the tag and the checksum
};

// A received frame, '#' to LF: '#', five upper-case letters, CR LF at the
// end and nowhere else; a frame of more than 10 characters has a TAB after
// the tag and a correct upper-case checksum before the CR LF, a shorter one
// is the bare tag. On failure returns nothing and sets why.
std::optional<Request> ParseRequest(std::string_view frame, std::string& why);

// "#" + command, each field after a TAB, then a TAB and the checksum when
// there are fields, then CR LF.
std::string BuildFrame(std::string_view command, std::initializer_list<std::string_view> fields);

// Two upper-case hex digits.
std::string HexByte(std::uint8_t value);

// The same frame with checksum digits that do not match (frames without a
// checksum are returned unchanged).
std::string WithWrongChecksum(std::string frame);

// For the log: \t \r \n \\ escaped, other bytes outside printable ASCII as \xHH.
std::string EscapeFrame(std::string_view frame);

}  // namespace pellion::sim

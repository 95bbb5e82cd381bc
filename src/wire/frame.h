// One protocol line: '#', a five-letter command, TAB-separated fields, and,
// when the whole line is longer than 10 characters, a TAB and two upper-case
// hex checksum digits, then CR LF. Frames the program builds carry "00" as a
// checksum placeholder; the sender fills it in a writable copy.
#pragma once

#include <cstddef>
#include <string_view>

namespace pellion {

inline constexpr std::size_t kFrameTagLength = 6;      // '#' + five letters
inline constexpr std::size_t kChecksumThreshold = 10;  // longer frames carry a checksum

// The first six characters of a frame (shorter input: what there is).
constexpr std::string_view FrameTag(std::string_view frame) {
    return frame.substr(0, kFrameTagLength);
}

// XOR of characters 0 .. L-5 as two upper-case hex digits, written to out
// (which may point into the text at index L-4). Returns L-4, or -1 without
// writing when L < 10, or index 6 or index L-5 is not a TAB.
int FrameChecksum(std::string_view text, char* out);

// FrameChecksum succeeds on text and the two digits at L-4, L-3 equal it
// exactly (lower-case digits fail).
bool FrameChecksumMatches(std::string_view text);

// A complete received frame's checksum test: frames of 10 characters or
// fewer pass untested; longer ones need FrameChecksumMatches.
bool FrameChecksumValid(std::string_view frame);

}  // namespace pellion

// Pure readers of the radio's responses. They never write past a member:
// a field longer than the member it is meant for makes the reply malformed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellion {

inline constexpr std::size_t kVersionTextCapacity = 15;  // CurrentVersionText, without NUL
inline constexpr std::size_t kModelNameCapacity = 39;    // ReportedModelName, without NUL
inline constexpr std::size_t kModelCodeCapacity = 21;    // ConfigBlock.ModelCode, without NUL

inline constexpr std::string_view kNoVersionText = "------";
inline constexpr std::string_view kCurrentVersionLabel = "Current Version : ";
inline constexpr std::string_view kUnknownVersionLabel = "Current Version : **.**.**";
inline constexpr std::string_view kUnreadableVersion = "????????";

// Blanks are bytes 0x00..0x20; bytes of 0x80 and above are not blanks.
std::string_view TrimBlanks(std::string_view in);

// Piece 1 of a frame split at TAB when the split gives exactly three pieces.
std::optional<std::string> MiddleField(std::string_view frame);

struct VersionReply {
    std::string currentVersionText;  // "------" when malformed
    std::string label;               // the text of IDC_CUR_VERSION
};
// A "#CVRDQ" frame: three pieces, the version field at most 15 characters
// before trimming.
VersionReply ParseVersionReply(std::string_view frame);

// The model name of a "#CMDND" frame (three pieces, at most 39 characters),
// untrimmed; nothing when malformed.
std::optional<std::string> ModelNameField(std::string_view frame);

// Status of a "#CFLSD" frame: characters 7 and 8 by the hex digit rule,
// unchecked; a missing character counts as NUL.
int FlashStatusValue(std::string_view frame);

}  // namespace pellion

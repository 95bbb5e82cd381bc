// A radio whose version cannot be read. An update cut short (a cable pulled,
// the program killed) may leave the radio half-written, and such a radio may
// answer its version request with nothing readable; only writing it again
// makes it usable. --recover (the window's Yes) writes it anyway. What then
// proves that the radio is the model this copy is for is the write's ID
// confirm with the copy's own ModelCode (another model answers status bit
// 0x10, and the write stops there); without a ModelCode the write would
// confirm the radio with the name the radio itself reports, which proves
// nothing, so --recover is refused.
#pragma once

#include <string>
#include <string_view>

namespace pellion {

// Why --recover cannot be taken with the configuration as it stands (the copy
// carries no ModelCode and none was given); empty when it can.
std::string RecoverRefusal();

// The first line of what the user is told: the version could not be read, and
// what came instead. replied: a version reply came in the exchange.
std::string UnreadableVersionText(bool replied, std::string_view versionText);

// The line after it.
inline constexpr const char* kCutShortText =
    "A radio whose update was cut short answers like this.";
// How to write it anyway when the copy carries no ModelCode to confirm it with.
inline constexpr const char* kRecoverWithModelCodeText =
    "To write it anyway, start the program with --recover and --model-code=<code>: this copy "
    "carries no model code to confirm the radio's model with.";
// What the connection error adds when the version request itself got no answer.
inline constexpr const char* kNoVersionAnswerText =
    "A radio whose update was cut short may not answer at all: start the program with "
    "--recover to write it anyway.";

}  // namespace pellion

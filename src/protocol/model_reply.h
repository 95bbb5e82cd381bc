// The radio's model name, process-wide like the ConfigBlock whose ModelCode
// it may fill in when the packaged code is unset.
#pragma once

#include <string>
#include <string_view>

namespace pellion {

// The model name from the last "#CMDND" response; empty when it was malformed.
// Written by whichever thread dispatches the reply (the receive thread, while
// the write procedure waits for it), read by any.
std::string ReportedModelName();

// Stores the name, logs "Model Name [%s] Set.\n" and, when ModelCode is empty
// or unset ('&'), copies it into ModelCode ("Model code replaced.\n"). A reply
// without exactly three pieces, a name of more than 39 characters, or one of
// more than 21 characters that would have to replace ModelCode is malformed:
// the name becomes empty and "Model Name Get Failed.\n" is logged.
void ParseModelReply(std::string_view frame);

// ModelCode is empty or unset ('&'): the next model reply fills it in.
bool ModelCodeUnset();

}  // namespace pellion

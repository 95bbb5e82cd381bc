// Frames written out for tests, their checksum computed here rather than by
// the program's own code, so a test cannot inherit a mistake of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellion::test {

// "#" + command + TAB-separated fields + TAB + checksum + CR LF, the checksum
// computed here (XOR of everything before it, two upper-case hex digits).
// Bare frames ("#CMDOK\r\n") are written as they are.
std::string MakeFrame(std::string_view command, const std::vector<std::string>& fields);
// As MakeFrame with fields, but with the given checksum value instead.
std::string MakeFrameWithChecksum(std::string_view command, const std::vector<std::string>& fields,
                                  unsigned checksum);
unsigned FrameXor(std::string_view textBeforeChecksum);

}  // namespace pellion::test

// A name from outside the program made safe to print: the names of ports come
// from whoever made the link or the device, and a control character in one
// would reach the terminal (an escape sequence can clear the screen or rewrite
// what it shows) or break the log's lines. Control characters (C0, DEL and
// the C1 range of Unicode) and bytes that are not UTF-8 are shown as \xNN;
// everything else, letters of any script included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace pellion {

std::string PrintableText(std::string_view text);

}  // namespace pellion

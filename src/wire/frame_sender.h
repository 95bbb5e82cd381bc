// Putting one built frame on the line: the checksum written over its
// placeholder, the TX line logged, the bytes handed to a writer. Both the
// command exchange and the responder's replies send this way.
#pragma once

#include <cstddef>
#include <functional>

namespace pellion {

// Writes count bytes; returns the bytes written or -1 (the port's write).
using FrameWriter = std::function<long(const char* data, std::size_t count)>;

// text: a writable, NUL-terminated frame with its placeholder. A frame longer
// than 10 characters gets its checksum written in place; without the TABs
// that needs, shows "Send Data Format Error" and returns -1 having logged and
// written nothing. Otherwise logs "TX:(LLL)[frame]" and returns what write
// returned.
long SendFrame(char* text, const FrameWriter& write);

}  // namespace pellion

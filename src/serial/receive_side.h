// What the receive thread does with the bytes of one read: assemble, check,
// hand over, log. Pure apart from the log, so it runs in tests on any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "wire/frame_assembler.h"

namespace pellion {

// Receives every good frame (CR LF included), in order, on the receive thread:
// its text, up to a NUL that came inside it.
using FrameSink = std::function<void(std::string frame)>;

// Feeds bytes to the assembler. A finished frame that fails its checksum is
// logged "RX:(LLL)[frame] Error!" and dropped; a good one's text goes to sink
// (when set) and is then logged "RX:(LLL)[frame]" (LLL counts every byte).
void DeliverReceivedBytes(FrameAssembler& assembler, std::string_view bytes, const FrameSink& sink);

}  // namespace pellion

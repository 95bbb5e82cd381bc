// The wire catalogue: every frame the program sends or understands, and every
// list of responses it awaits, spelled exactly as it goes on the wire. Each
// tag is spelled once, here; frames and awaited lists are built from the tags,
// so one change to a command text is one edit. "00" in a checksum position is
// the placeholder the sender overwrites in a writable copy; the texts here
// keep it.
#pragma once

#include <cstddef>
#include <string_view>

#include "wire/fixed_text.h"

namespace pellion {

// Tags: '#' and the five-letter command. Frames are routed by tag alone.
inline constexpr auto kTagUnitRequest = Text("#CFLSL");  // AIS unit request
inline constexpr auto kTagVersionRequest = Text("#CVRRQ");
inline constexpr auto kTagCpModeSet = Text("#CMDSY");
inline constexpr auto kTagModelRequest = Text("#CMDNR");
inline constexpr auto kTagIdConfirm = Text("#CFLID");
inline constexpr auto kTagModeControl = Text("#CFLMC");  // write mode, finish, repair
inline constexpr auto kTagFlashClear = Text("#CFLER");
inline constexpr auto kTagBlankCheck = Text("#CFLCB");
inline constexpr auto kTagStatusRead = Text("#CFLSR");
inline constexpr auto kTagFlashProgram = Text("#CFLWR");
inline constexpr auto kTagAck = Text("#CMDOK");
inline constexpr auto kTagError = Text("#CMDER");           // error response
inline constexpr auto kTagUnknownCommand = Text("#CMDUN");  // unknown command response
inline constexpr auto kTagVersionData = Text("#CVRDQ");
inline constexpr auto kTagModelName = Text("#CMDND");
inline constexpr auto kTagFlashStatus = Text("#CFLSD");

// The checksum field with its TAB and the line end, closing every frame with
// fields; a bare tag ends with the line end alone.
inline constexpr auto kFrameTail = Text("\t00\r\n");
inline constexpr auto kLineEnd = Text("\r\n");

// Host -> radio commands.
// Unit request: the first "00" (indexes 7, 8) takes ModeFlags positions 1 and 2.
inline constexpr auto kUnitRequest = Join(kTagUnitRequest, Text("\t00"), kFrameTail);
inline constexpr std::size_t kUnitRequestCodeIndex = 7;
inline constexpr auto kVersionRequest = Join(kTagVersionRequest, kFrameTail);
inline constexpr auto kCpModeSet = Join(kTagCpModeSet, kLineEnd);  // no checksum
inline constexpr auto kModelRequest = Join(kTagModelRequest, Text("\tKALVESTRA"), kFrameTail);
// ID confirm: kIdConfirmHead + ModelCode + kFrameTail.
inline constexpr auto kIdConfirmHead = Join(kTagIdConfirm, Text("\t"));
inline constexpr auto kWriteModeControl = Join(kTagModeControl, Text("\t01"), kFrameTail);
// Ends write mode; also the repair request.
inline constexpr auto kWriteFinish = Join(kTagModeControl, Text("\t03"), kFrameTail);
inline constexpr auto kWriteFinishFallback = Join(kTagModeControl, Text("\t02"), kFrameTail);
inline constexpr auto kFlashClear = Join(kTagFlashClear, Text("\t000000"), kFrameTail);
inline constexpr auto kBlankCheck = Join(kTagBlankCheck, Text("\t000000"), kFrameTail);
inline constexpr auto kStatusRead = Join(kTagStatusRead, Text("\t00"), kFrameTail);
// Flash program: printf head with the 24-bit address and the byte count,
// then the chunk as upper-case hex, then kFrameTail.
inline constexpr auto kFlashProgramHeadFormat = Join(kTagFlashProgram, Text("\t%06X\t%02X\t"));
inline constexpr std::size_t kFlashProgramLength = 278;  // characters, CR LF included

// Replies the program sends as the radio would (and the acknowledgement the
// write procedure sends after a good status read).
inline constexpr auto kAck = Join(kTagAck, kLineEnd);  // no checksum
inline constexpr auto kModelReply = Join(kTagModelName, Text("\tPX417R-AIS"), kFrameTail);
inline constexpr auto kStatusReply = Join(kTagFlashStatus, Text("\t00"), kFrameTail);
// Five pieces, so a host that reads it takes no version from it.
inline constexpr auto kVersionReply = Join(kTagVersionData, Text("\t01\t00\t01"), kFrameTail);

// Responses each command awaits: tags back to back (SendCommand's list).
inline constexpr auto kAwaitAck = Join(kTagAck);
inline constexpr auto kAwaitVersion = Join(kTagAck, kTagVersionData, kTagAck);
inline constexpr auto kAwaitModel = Join(kTagModelName, kTagAck);
// ID confirm: two status replies in the "Normal" sequence, one for an AIS unit.
inline constexpr auto kAwaitIdNormal =
    Join(kTagModelName, kTagAck, kTagFlashStatus, kTagFlashStatus);
inline constexpr auto kAwaitIdForUnit = Join(kTagModelName, kTagAck, kTagFlashStatus);
// Write mode, flash clear, every chunk.
inline constexpr auto kAwaitAckAndStatus = Join(kTagAck, kTagFlashStatus);
// Blank check, status read.
inline constexpr auto kAwaitStatusAndAck = Join(kTagFlashStatus, kTagAck);

// The receiver delivers frames of at most this many characters.
inline constexpr std::size_t kMaxReceivedFrame = 79;

static_assert(kUnitRequest.view() == "#CFLSL\t00\t00\r\n");
static_assert(kVersionReply.view() == "#CVRDQ\t01\t00\t01\t00\r\n");
static_assert(kAwaitVersion.view() == "#CMDOK#CVRDQ#CMDOK");

}  // namespace pellion

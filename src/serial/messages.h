// Every frame the program sends or understands, spelled exactly as it goes
// on the wire. "00" in a checksum position is the placeholder the sender
// overwrites in a writable copy; the texts here keep it.
#pragma once

#include <cstddef>
#include <string_view>

namespace pellion {

// Tags: '#' and the five-letter command. Frames are routed by tag alone.
inline constexpr std::string_view kTagUnitRequest = "#CFLSL";  // AIS unit request
inline constexpr std::string_view kTagVersionRequest = "#CVRRQ";
inline constexpr std::string_view kTagCpModeSet = "#CMDSY";
inline constexpr std::string_view kTagModelRequest = "#CMDNR";
inline constexpr std::string_view kTagIdConfirm = "#CFLID";
inline constexpr std::string_view kTagModeControl = "#CFLMC";  // write mode, finish, repair
inline constexpr std::string_view kTagFlashClear = "#CFLER";
inline constexpr std::string_view kTagBlankCheck = "#CFLCB";
inline constexpr std::string_view kTagStatusRead = "#CFLSR";
inline constexpr std::string_view kTagFlashProgram = "#CFLWR";
inline constexpr std::string_view kTagAck = "#CMDOK";
inline constexpr std::string_view kTagError = "#CMDER";           // error response
inline constexpr std::string_view kTagUnknownCommand = "#CMDUN";  // unknown command response
inline constexpr std::string_view kTagVersionData = "#CVRDQ";
inline constexpr std::string_view kTagModelName = "#CMDND";
inline constexpr std::string_view kTagFlashStatus = "#CFLSD";

// Host -> radio commands.
// Unit request: the first "00" (indexes 7, 8) takes ModeFlags positions 1 and 2.
inline constexpr std::string_view kUnitRequest = "#CFLSL\t00\t00\r\n";
inline constexpr std::size_t kUnitRequestCodeIndex = 7;
inline constexpr std::string_view kVersionRequest = "#CVRRQ\t00\r\n";
inline constexpr std::string_view kCpModeSet = "#CMDSY\r\n";  // no checksum
inline constexpr std::string_view kModelRequest = "#CMDNR\tKALVESTRA\t00\r\n";
// ID confirm: kIdConfirmHead + ModelCode + kFrameTail.
inline constexpr std::string_view kIdConfirmHead = "#CFLID\t";
inline constexpr std::string_view kWriteModeControl = "#CFLMC\t01\t00\r\n";
inline constexpr std::string_view kWriteFinish = "#CFLMC\t03\t00\r\n";  // also the repair request
inline constexpr std::string_view kWriteFinishFallback = "#CFLMC\t02\t00\r\n";
inline constexpr std::string_view kFlashClear = "#CFLER\t000000\t00\r\n";
inline constexpr std::string_view kBlankCheck = "#CFLCB\t000000\t00\r\n";
inline constexpr std::string_view kStatusRead = "#CFLSR\t00\t00\r\n";
// Flash program: printf head with the 24-bit address and the byte count,
// then the chunk as upper-case hex, then kFrameTail.
inline constexpr const char* kFlashProgramHeadFormat = "#CFLWR\t%06X\t%02X\t";
inline constexpr std::size_t kProgramFrameByteCount = 128;  // bytes per flash program frame
inline constexpr std::size_t kFlashProgramLength = 278;     // characters, CR LF included

// The checksum field with its TAB and the line end, closing every built frame.
inline constexpr std::string_view kFrameTail = "\t00\r\n";

// Replies the program sends as the radio would (and the acknowledgement the
// write procedure sends after a good status read).
inline constexpr std::string_view kAck = "#CMDOK\r\n";  // no checksum
inline constexpr std::string_view kModelReply = "#CMDND\tPX417R-AIS\t00\r\n";
inline constexpr std::string_view kStatusReply = "#CFLSD\t00\t00\r\n";
inline constexpr std::string_view kVersionReply = "#CVRDQ\t01\t00\t01\t00\r\n";

// The receiver delivers frames of at most this many characters.
inline constexpr std::size_t kMaxReceivedFrame = 79;

}  // namespace pellion

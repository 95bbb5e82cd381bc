// The firmware write as the dialog starts it: the worker and what the user
// may see of it. Kept apart from the image store's types so that callers can
// include it next to the serial link's message catalogue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "procedures/procedure_host.h"

namespace pellion {

inline constexpr std::size_t kChunkFrameBufferSize = 512;
inline constexpr std::size_t kChunkFrameLength = 278;           // characters, CR LF included
inline constexpr std::uint32_t kFlashAddressLimit = 0x1000000;  // 16 MiB: 24-bit addresses
inline constexpr int kProgressOffset = 20;                      // chunk k moves the bar to k + 20

inline constexpr const char* kUnsupportedTransceiverBox =
    " This program does not support the transceiver. \n Please use another programs.";
inline constexpr const char* kEmptyImageText = "No firmware image to write.";
inline constexpr const char* kDamagedImageText = "Cannot write the firmware image: %s.";

// Writes the process-wide image store; reports TASK_WRITE.
void ThreadWriteReq(ProcedureHost& dialog);

}  // namespace pellion

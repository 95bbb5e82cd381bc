// The firmware write as the dialog starts it: the worker and the texts the
// user may see of it. firmware_write.h adds the procedure's parts, for tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "procedures/procedure_host.h"

namespace pellion {

inline constexpr std::size_t kChunkFrameBufferSize = 512;  // characters
inline constexpr int kProgressOffset = 20;                 // chunk k moves the bar to k + 20

inline constexpr const char* kUnsupportedTransceiverBox =
    " This program does not support the transceiver. \n Please use another programs.";
inline constexpr const char* kEmptyImageText = "No firmware image to write.";
inline constexpr const char* kDamagedImageText = "Cannot write the firmware image: %s.";

// Writes the process-wide image store; reports TASK_WRITE.
void ThreadWriteReq(ProcedureHost& dialog);

}  // namespace pellion

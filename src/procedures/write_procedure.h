// The firmware write as the dialog starts it: the worker and the texts the
// user may see of it. firmware_write.h adds the procedure's parts, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/image_store.h"
#include "procedures/procedure_host.h"

namespace pellion {

inline constexpr std::size_t kChunkFrameBufferSize = 512;  // characters
inline constexpr int kProgressOffset = 20;                 // chunk k moves the bar to k + 20

inline constexpr const char* kUnsupportedTransceiverBox =
    " This program does not support the transceiver. \n Please use another programs.";
inline constexpr const char* kEmptyImageText = "No firmware image to write.";
inline constexpr const char* kDamagedImageText = "Cannot write the firmware image: %s.";
// The status note after a write that failed once the erase had been sent:
// whatever the radio holds now is not a firmware to run.
inline constexpr const char* kUpdateFailedNote =
    "Update failed: the radio must be written again before use.";

// The finish was acknowledged, but an answer came after it with none
// outstanding: the finish took an earlier command's answer, so every command
// before it may have too, and none of their answers can be trusted.
inline constexpr const char* kOutOfStepNote =
    "The answers were out of step: one came after the finish with none outstanding.";

// A status note that says kUpdateFailedNote: the reason the radio gave may
// follow it ("... before use. The radio refused chunk 12 of 2048 (#CMDER).").
constexpr bool SaysMustRewrite(std::string_view note) {
    return note.starts_with(kUpdateFailedNote);
}

// Why `store` cannot be written (no image, or a chain the walk cannot trust),
// as the status line says it; nothing when it can be written.
std::optional<std::string> ImageRefusal(ConstImageStoreSpan store);

// Writes the process-wide image store; reports TASK_WRITE.
void ThreadWriteReq(ProcedureHost& dialog);

}  // namespace pellion

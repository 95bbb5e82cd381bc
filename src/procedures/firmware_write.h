// The worker that updates the radio: CP mode, model and ID confirm, write
// mode, erase, blank check, then every 128-byte chunk of every image block,
// then the end of write mode. Reports TASK_WRITE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/image_store.h"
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

// Builds the program frame of one chunk at `address`, descrambling on the fly,
// into `frame` (NUL-terminated); returns its length, 278.
std::size_t BuildChunkFrame(std::span<char, kChunkFrameBufferSize> frame, std::uint32_t address,
                            ScrambleKeySpan key, ChunkSpan scrambled);

// Sends the chunks of one block. False when a command of the block failed.
bool WriteImageBlock(const BlockView& block, ScrambleKeySpan key, ProcedureHost& dialog,
                     std::uint32_t& chunkCounter);

// Writes the process-wide image store.
void ThreadWriteReq(ProcedureHost& dialog);
// The same procedure over a given store (tests).
void WriteImageStore(ProcedureHost& dialog, ConstImageStoreSpan store);

}  // namespace pellion

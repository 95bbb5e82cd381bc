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
#include "procedures/write_procedure.h"

namespace pellion {

// Builds the program frame of one chunk at `address`, descrambling on the fly,
// into `frame` (NUL-terminated); returns its length, 278.
std::size_t BuildChunkFrame(std::span<char, kChunkFrameBufferSize> frame, std::uint32_t address,
                            ScrambleKeySpan key, ChunkSpan scrambled);

// Sends the chunks of one block. False when a command of the block failed.
bool WriteImageBlock(const BlockView& block, ScrambleKeySpan key, ProcedureHost& dialog,
                     std::uint32_t& chunkCounter);

// The same procedure over a given store (tests).
void WriteImageStore(ProcedureHost& dialog, ConstImageStoreSpan store);

}  // namespace pellion

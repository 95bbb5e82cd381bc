// The worker that updates the radio: CP mode, model and ID confirm, write
// mode, erase, blank check, then every 128-byte chunk of every image block,
// then the end of write mode. Reports TASK_WRITE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "image/image_store.h"
#include "procedures/procedure_host.h"
#include "procedures/write_procedure.h"

namespace pellion {

// Builds the program frame of one chunk at `address`, descrambling on the fly,
// into `frame` (NUL-terminated); returns its length, 278.
std::size_t BuildChunkFrame(std::span<char, kChunkFrameBufferSize> frame, std::uint32_t address,
                            ScrambleKeySpan key, ChunkSpan scrambled);

// Where the walk over the image's chunks stands.
struct ChunkWalk {
    std::uint32_t counter = 0;  // chunks handled so far, skipped ones included
    std::uint32_t total = 0;    // chunks of the whole image
    std::string refusalNote;    // set when the radio refused a chunk, or objected otherwise
};

// Sends the chunks of one block, counting them in `walk`. False when a
// command of the block failed or a chunk's answer reported a flash error.
bool WriteImageBlock(const BlockView& block, ScrambleKeySpan key, ProcedureHost& dialog,
                     ChunkWalk& walk);

// "The radio refused chunk 12 of 2048 (#CMDER)."; chunks count from 1.
std::string RefusedChunkNote(std::uint32_t chunk, std::uint32_t total, std::string_view refusal);
// "The radio reported flash error 04 on chunk 12 of 2048."
std::string ChunkErrorNote(std::uint32_t chunk, std::uint32_t total, int status);
// An objection the write's span caught on another command than its own:
// "The radio refused a command at or before chunk 12 of 2048 (#CMDER).",
// "The radio reported flash error 04 before the first chunk."
std::string ObjectionNote(const RadioObjection& objection, std::string_view where);

// The same procedure over a given store (tests).
void WriteImageStore(ProcedureHost& dialog, ConstImageStoreSpan store);

}  // namespace pellion

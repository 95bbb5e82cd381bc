// The radio's state across runs of the simulated radio, so that a radio left
// half-written by one update is met as such by the next: its flash and
// whether it was erased with no finish since.
//
// The file: a line "pellion-radio-sim state 1", a line "half-written 0" or
// "half-written 1", a line "programmed none" or "programmed FIRST LAST" (six
// hex digits each, LAST inclusive), then the programmed bytes. The rest of
// the flash is erased (0xFF), as it always is outside the programmed range.
#pragma once

#include <string>

#include "flash_model.h"

namespace pellion::sim {

struct RadioState {
    bool halfWritten{};
};

// Written to a neighbour and renamed. False with `error` set on failure.
bool SaveState(const std::string& path, const FlashModel& flash, const RadioState& state,
               std::string& error);

// A missing file is a new radio: true, nothing changed. A file that is not a
// state file is refused whole (false with `error` set), nothing changed.
bool LoadState(const std::string& path, FlashModel& flash, RadioState& state, std::string& error);

}  // namespace pellion::sim

#include "block/config_defaults.h"

#include <cstring>
#include <memory>

#include "block/config_block.h"

namespace pellion {
namespace {

// Taken before main runs: static initialisation of this file happens before
// any test (or option) can touch the block, which the loader has already
// filled from the program file.
struct StartValues {
    std::unique_ptr<ConfigBlockLayout> block = std::make_unique<ConfigBlockLayout>(ConfigBlock);
    std::uint32_t flashStart = FlashStartValue;
};

const StartValues& Snapshot() {
    static const StartValues values;
    return values;
}

// Forces the snapshot during static initialisation rather than at first use.
[[maybe_unused]] const StartValues& kTakenAtStart = Snapshot();

}  // namespace

void RestoreConfigBlockDefaults() {
    std::memcpy(&ConfigBlock, Snapshot().block.get(), sizeof(ConfigBlockLayout));
    FlashStartValue = Snapshot().flashStart;
}

}  // namespace pellion

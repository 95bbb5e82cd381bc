// Puts the ConfigBlock, FlashStartValue and the log level back to what the
// program starts with when it goes out of scope, so that one test's settings
// do not leak into the next.
#pragma once

#include "block/config_block.h"
#include "block/config_defaults.h"
#include "block/mode_flags.h"
#include "log/log_print.h"

namespace pellion::test {

class ScopedConfigBlock {
  public:
    ScopedConfigBlock() = default;
    ~ScopedConfigBlock() {
        RestoreConfigBlockDefaults();
        SetLogLevel(ConfigBlock.ModeFlags[kLogLevel]);
    }
    ScopedConfigBlock(const ScopedConfigBlock&) = delete;
    ScopedConfigBlock& operator=(const ScopedConfigBlock&) = delete;
};

}  // namespace pellion::test

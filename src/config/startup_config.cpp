#include "config/startup_config.h"

#include "block/config_block.h"
#include "block/flash_range.h"
#include "block/mode_flags.h"
#include "config/command_line.h"
#include "config/settings_summary.h"
#include "log/log_print.h"

namespace pellion {

void ApplyFlashRangeTexts() {
    if (const auto start = FlashStartFromText(ConfigBlock)) FlashStartValue = *start;
    if (const auto end = FlashEndFromText(ConfigBlock)) ConfigBlock.FlashEndValue = *end;
}

void ApplyStartupConfig(std::string_view argumentText) {
    SetLogLevel(ConfigBlock.ModeFlags[kLogLevel]);
    ApplyFlashRangeTexts();
    ApplyCommandLine(argumentText);
    LogSettingsSummary();
}

}  // namespace pellion

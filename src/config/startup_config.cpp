/*
 * Settles the log level and flash range from the block, then lets the options override them before
 * the summary is logged.
 */
#include "config/startup_config.h"

#include <cstdio>

#include "block/config_block.h"
#include "block/flash_range.h"
#include "block/mode_flags.h"
#include "config/settings_summary.h"
#include "log/log_print.h"

namespace pellion {

void ApplyFlashRangeTexts() {
    // A text that yields no value leaves the number already stored.
    if (const auto start = FlashStartFromText(ConfigBlock)) FlashStartValue = *start;
    if (const auto end = FlashEndFromText(ConfigBlock)) ConfigBlock.FlashEndValue = *end;
}

void ApplyStartupConfig(std::span<const ConfigOption> options) {
    SetLogLevel(ConfigBlock.ModeFlags[kLogLevel]);
    // Must precede the options, or the block's texts would overwrite /x and /y.
    ApplyFlashRangeTexts();
    PrintOptionWarnings(ApplyOptions(options), stderr);
    LogSettingsSummary();
}

void ApplyStartupConfig(std::string_view argumentText) {
    ApplyStartupConfig(SlashOptions(argumentText));
}

}  // namespace pellion

// The configuration steps that run once at start, before the dialog exists.
#pragma once

#include <span>
#include <string_view>

#include "config/command_line.h"

namespace pellion {

// FlashRange from the block's address texts: each text not beginning with '&'
// is read as exactly six hex characters (whatever its length).
void ApplyFlashRangeTexts();

// ApplyFlashRangeTexts, ApplyOptions(options), LogSettingsSummary, in that
// order; an option argument cut to its field is warned about on standard error.
void ApplyStartupConfig(std::span<const ConfigOption> options);

// The same with the options of an argument text by the '/' rule.
void ApplyStartupConfig(std::string_view argumentText);

}  // namespace pellion

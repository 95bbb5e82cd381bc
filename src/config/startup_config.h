// The configuration steps that run once at start, before the dialog exists.
#pragma once

#include <string_view>

namespace pellion {

// FlashRange from the block's address texts: each text not beginning with '&'
// is read as exactly six hex characters (whatever its length).
void ApplyFlashRangeTexts();

// ApplyFlashRangeTexts, ApplyCommandLine(argumentText), LogSettingsSummary,
// in that order.
void ApplyStartupConfig(std::string_view argumentText);

}  // namespace pellion

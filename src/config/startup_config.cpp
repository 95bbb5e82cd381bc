#include "config/startup_config.h"

#include "config/command_line.h"
#include "config/config_block.h"

namespace pellion {
namespace {
// The packaging tool writes the addresses as six hex digits; a shorter text
// still reads six characters of its 11-byte slot.
constexpr std::size_t kAddressDigits = 6;
}  // namespace

void ApplyFlashRangeTexts() {
    if (ConfigBlock.FlashStartText[0] != '&') {
        FlashStartValue = ParseHexText(ConfigBlock.FlashStartText, kAddressDigits);
    }
    if (ConfigBlock.FlashEndText[0] != '&') {
        ConfigBlock.FlashEndValue = ParseHexText(ConfigBlock.FlashEndText, kAddressDigits);
    }
}

void ApplyStartupConfig(std::string_view argumentText) {
    ApplyFlashRangeTexts();
    ApplyCommandLine(argumentText);
    LogSettingsSummary();
}

}  // namespace pellion

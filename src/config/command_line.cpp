#include "config/command_line.h"

#include <cstring>
#include <span>

#include "block/config_block.h"
#include "block/hex_text.h"
#include "block/mode_flags.h"
#include "block/split_text.h"
#include "block/text_slot.h"
#include "image/srecord_import.h"
#include "log/log_print.h"

namespace pellion {
namespace {

// /s characters from 'Y' (0x59) to 0x7F mean "keep this position".
constexpr unsigned char kKeepFirst = 0x59;
constexpr unsigned char kKeepLast = 0x7F;

void ApplyModeFlags(std::string_view argument) {
    // No terminator is written: readers look at single positions only.
    for (std::size_t k = 0; k < argument.size() && k < kModeFlagsSlot; ++k) {
        const auto c = static_cast<unsigned char>(argument[k]);
        if (c >= kKeepFirst && c <= kKeepLast) continue;
        ConfigBlock.ModeFlags[k] = argument[k];
    }
}

// Copies the argument into an address text, then parses every character of
// the (possibly cut) text.
std::uint32_t ApplyAddressText(char (&slot)[11], std::string_view argument) {
    const std::size_t length = CopyToSlot(slot, argument);
    return ParseHexText(slot, length);
}

void ApplyOption(char letter, std::string_view argument) {
    switch (letter) {
        case 'c':
            CopyToSlot(ConfigBlock.MatchVersion, argument);
            break;
        case 'd':
            CopyToSlot(ConfigBlock.UsbDriverPattern, argument);
            break;
        case 'e':
            CopyToSlot(ConfigBlock.ModelCode, argument);
            break;
        case 'f':
            // The import reports its own failures; the remaining options and
            // the summary still follow.
            ImportSRecords(argument);
            break;
        case 'm':
            CopyToSlot(ConfigBlock.ModelName, argument);
            break;
        case 'n':
            CopyToSlot(ConfigBlock.ProtectedVersion, argument);
            break;
        case 'r':
            // The label's prefix "Update Version : " stays; only the version
            // behind it is replaced.
            CopyToSlot(std::span<char>(ConfigBlock.UpdateVersionLabel + kUpdateVersionOffset,
                                       kUpdateVersionWidth),
                       argument);
            break;
        case 's':
            ApplyModeFlags(argument);
            // A LogLevel set here already applies to what the later options
            // and the settings summary log.
            SetLogLevel(ConfigBlock.ModeFlags[kLogLevel]);
            break;
        case 't':
            CopyToSlot(ConfigBlock.WindowTitle, argument);
            break;
        case 'u':
            CopyToSlot(ConfigBlock.LineSettingsText, argument);
            break;
        case 'x':
            FlashStartValue = ApplyAddressText(ConfigBlock.FlashStartText, argument);
            break;
        case 'y':
            ConfigBlock.FlashEndValue = ApplyAddressText(ConfigBlock.FlashEndText, argument);
            break;
        default:
            break;  // unknown letters are ignored without a message
    }
}

}  // namespace

void ApplyCommandLine(std::string_view argumentText) {
    // The argument text is a C string where it comes from: nothing after a
    // NUL can be part of it.
    argumentText = argumentText.substr(0, argumentText.find('\0'));
    if (argumentText.empty()) return;
    for (const std::string& piece : SplitText(argumentText, " ")) {
        if (piece.size() < 2 || piece[0] != '/') continue;
        ApplyOption(piece[1], std::string_view(piece).substr(2));
    }
}

std::string JoinArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

}  // namespace pellion

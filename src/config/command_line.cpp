#include "config/command_line.h"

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

// The fields the options write: the letter, the field's name, and for a
// text the slot it is copied into (the block is reached through a function,
// since its address is not a constant).
struct OptionTarget {
    char letter;
    std::string_view field;
    std::span<char> (*slot)();  // nullptr: not a text (/s)
};

constexpr OptionTarget kOptionTargets[] = {
    {'c', "MatchVersion", [] { return std::span<char>(ConfigBlock.MatchVersion); }},
    {'d', "UsbDriverPattern", [] { return std::span<char>(ConfigBlock.UsbDriverPattern); }},
    {'e', "ModelCode", [] { return std::span<char>(ConfigBlock.ModelCode); }},
    {'m', "ModelName", [] { return std::span<char>(ConfigBlock.ModelName); }},
    {'n', "ProtectedVersion", [] { return std::span<char>(ConfigBlock.ProtectedVersion); }},
    // The label's prefix "Update Version : " stays; only the version behind
    // it is replaced.
    {'r', "UpdateVersion",
     [] {
         return std::span<char>(ConfigBlock.UpdateVersionLabel + kUpdateVersionOffset,
                                kUpdateVersionWidth);
     }},
    {'s', "ModeFlags", nullptr},
    {'t', "WindowTitle", [] { return std::span<char>(ConfigBlock.WindowTitle); }},
    {'u', "LineSettingsText", [] { return std::span<char>(ConfigBlock.LineSettingsText); }},
    {'x', "FlashStartText", [] { return std::span<char>(ConfigBlock.FlashStartText); }},
    {'y', "FlashEndText", [] { return std::span<char>(ConfigBlock.FlashEndText); }},
};

const OptionTarget* TargetOf(char letter) {
    for (const OptionTarget& target : kOptionTargets) {
        if (target.letter == letter) return &target;
    }
    return nullptr;
}

// The text slot an option writes; an empty span for /f, /s and unknown letters.
std::span<char> TextSlotOf(char letter) {
    const OptionTarget* target = TargetOf(letter);
    return target != nullptr && target->slot != nullptr ? target->slot() : std::span<char>();
}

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
std::uint32_t ApplyAddressText(std::span<char> slot, std::string_view argument) {
    const std::size_t length = CopyToSlot(slot, argument);
    return ParseHexText(slot.data(), length);
}

void ApplyOption(char letter, std::string_view argument) {
    switch (letter) {
        case 'f':
            // The import reports its own failures; the remaining options and
            // the summary still follow.
            ImportSRecords(argument);
            break;
        case 's':
            ApplyModeFlags(argument);
            // A LogLevel set here already applies to what the later options
            // and the settings summary log.
            SetLogLevel(ConfigBlock.ModeFlags[kLogLevel]);
            break;
        case 'x':
            FlashStartValue = ApplyAddressText(TextSlotOf(letter), argument);
            break;
        case 'y':
            ConfigBlock.FlashEndValue = ApplyAddressText(TextSlotOf(letter), argument);
            break;
        default:
            // Unknown letters have no slot and are ignored without a message.
            CopyToSlot(TextSlotOf(letter), argument);
            break;
    }
}

std::string CutWarning(const ConfigOption& option, const OptionField& field) {
    const std::string length = std::to_string(option.argument.size());
    const std::string limit = std::to_string(field.limit);
    const std::string head = std::string("/") + option.letter + " argument of " + length +
                             " characters is too long for " + std::string(field.name);
    if (option.letter == 's')
        return head + " (" + limit + " positions): the characters from position " + limit +
               " on are ignored";
    return head + " (at most " + limit + " characters): cut to \"" +
           option.argument.substr(0, field.limit) + "\"";
}

}  // namespace

std::optional<OptionField> FieldOfOption(char letter) {
    const OptionTarget* target = TargetOf(letter);
    if (target == nullptr) return std::nullopt;
    if (target->slot == nullptr) return OptionField{target->field, kModeFlagsSlot};
    return OptionField{target->field, target->slot().size() - 1};
}

bool IsOptionLetter(char letter) {
    return letter == 'f' || TargetOf(letter) != nullptr;
}

std::vector<ConfigOption> SlashOptions(std::string_view argumentText) {
    argumentText = argumentText.substr(0, argumentText.find('\0'));
    std::vector<ConfigOption> options;
    if (argumentText.empty()) return options;
    for (const std::string& piece : SplitText(argumentText, " ")) {
        if (piece.size() < 2 || piece[0] != '/') continue;
        options.push_back({piece[1], piece.substr(2)});
    }
    return options;
}

std::vector<std::string> ApplyOptions(std::span<const ConfigOption> options) {
    std::vector<std::string> warnings;
    for (const ConfigOption& option : options) {
        const std::optional<OptionField> field = FieldOfOption(option.letter);
        if (field && option.argument.size() > field->limit)
            warnings.push_back(CutWarning(option, *field));
        ApplyOption(option.letter, option.argument);
    }
    return warnings;
}

std::vector<std::string> ApplyCommandLine(std::string_view argumentText) {
    return ApplyOptions(SlashOptions(argumentText));
}

void PrintOptionWarnings(std::span<const std::string> warnings, std::FILE* out) {
    for (const std::string& warning : warnings)
        std::fprintf(out, "pellion: warning: %s\n", warning.c_str());
    std::fflush(out);
}

}  // namespace pellion

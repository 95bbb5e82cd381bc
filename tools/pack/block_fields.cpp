/*
 * Turns option values into bytes of a configuration block. A constant table ties each option to an
 * offset, a width and a kind; FindBlockField looks an option up there, and SetBlockField switches
 * on the kind to check the value before it writes through a span over the slot. Text fields are
 * laid out as a placeholder first and then overwritten, so nothing of an earlier value stays
 * behind. Each refusal is returned before the first write, which is what keeps the block unchanged
 * on error.
 */
#include "block_fields.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "block/hex_text.h"
#include "block/text_slot.h"

namespace pellion {
namespace {

constexpr std::size_t kAddressDigits = 6;  // the program reads six characters of an address text
constexpr std::size_t kNumberDigits = 8;   // a 32-bit number
constexpr std::size_t kModeFlagsUsed = 8;  // positions 0-7 carry meaning
constexpr std::string_view kUpdateVersionPrefix = "Update Version : ";
// Stops the build if the prefix text and the offset constant drift apart; the text is 17
// characters with its trailing blank.
static_assert(kUpdateVersionPrefix.size() == kUpdateVersionOffset);

// Name, offset and width all come from the one member token, so a table row cannot pair one
// member's name with another's position.
#define PELLION_FIELD(option, member, kind)                                                      \
    BlockField {                                                                                 \
        option, #member, offsetof(ConfigBlockLayout, member), sizeof(ConfigBlockLayout::member), \
            FieldKind::kind                                                                      \
    }

// The update-version row is written out by hand because it shares the slot of update-version-label
// under a different name and kind. Setting one of the two replaces whatever the other wrote, so
// the later edit wins.
const std::array kFields{
    PELLION_FIELD("usb-driver-pattern", UsbDriverPattern, Text),
    PELLION_FIELD("flash-end-value", FlashEndValue, Number),
    PELLION_FIELD("mode-flags", ModeFlags, ModeFlags),
    PELLION_FIELD("flash-end", FlashEndText, Address),
    PELLION_FIELD("flash-start", FlashStartText, Address),
    PELLION_FIELD("line-settings", LineSettingsText, Text),
    PELLION_FIELD("window-title", WindowTitle, Text),
    PELLION_FIELD("match-version", MatchVersion, Text),
    PELLION_FIELD("update-version-label", UpdateVersionLabel, Text),
    BlockField{"update-version", "UpdateVersion", offsetof(ConfigBlockLayout, UpdateVersionLabel),
               sizeof(ConfigBlockLayout::UpdateVersionLabel), FieldKind::UpdateVersion},
    PELLION_FIELD("model-code", ModelCode, Text),
    PELLION_FIELD("protected-version", ProtectedVersion, Text),
    PELLION_FIELD("model-name", ModelName, Text),
};

#undef PELLION_FIELD

// The span borrows from the block and covers the whole width, including the last byte that a text
// slot needs for its terminator.
std::span<char> SlotOf(ConfigBlockLayout& block, const BlockField& field) {
    return {reinterpret_cast<char*>(&block) + field.offset, field.width};
}

std::string Problem(const BlockField& field, std::string_view value, std::string_view why) {
    return "--" + std::string(field.option) + " \"" + std::string(value) +
           "\": " + std::string(why);
}

// The limit is passed in rather than taken from field.width, because a version has less room than
// the slot it shares with its prefix.
std::string TooLong(const BlockField& field, std::string_view value, std::size_t limit) {
    return Problem(field, value,
                   std::to_string(value.size()) + " characters; " + std::string(field.name) +
                       " holds at most " + std::to_string(limit));
}

// Plain range tests depend on no locale and accept a negative char, for which std::isxdigit would
// be undefined.
bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The hex digits of `value` without an optional "0x", upper-cased; nothing
// when it has none, more than `maxDigits` or a character that is not one.
std::optional<std::string> HexDigits(std::string_view value, std::size_t maxDigits) {
    // The prefix goes before the length is checked, so "0x012380" counts as six digits, while "0x"
    // alone becomes empty and is refused.
    if (value.starts_with("0x") || value.starts_with("0X")) value.remove_prefix(2);
    if (value.empty() || value.size() > maxDigits || !std::ranges::all_of(value, IsHexDigit))
        return std::nullopt;
    std::string digits(value);
    std::ranges::transform(digits, digits.begin(), [](char c) {
        return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return digits;
}

// The order matters: filling after the copy would erase the text. Callers have checked the length
// by the time they get here.
void WriteText(std::span<char> slot, std::string_view text) {
    WritePlaceholder(slot);
    CopyToSlot(slot, text);
}

}  // namespace

std::span<const BlockField> BlockFields() {
    return kFields;
}

const BlockField* FindBlockField(std::string_view option) {
    // An exact, case-sensitive match. The pointer refers to the static table, so a FieldEdit can
    // hold it for as long as the program runs.
    const auto found = std::ranges::find(kFields, option, &BlockField::option);
    return found == kFields.end() ? nullptr : &*found;
}

void WritePlaceholder(std::span<char> slot) {
    // Two marks and a terminator need three bytes; the test also keeps size() - 2 from wrapping. A
    // slot of 8 bytes becomes '&', five blanks, '&' and the terminator.
    if (slot.size() < 3) return;
    std::ranges::fill(slot, ' ');
    slot.front() = '&';
    slot[slot.size() - 2] = '&';
    slot.back() = '\0';
}

std::string SetBlockField(ConfigBlockLayout& block, const BlockField& field,
                          std::string_view value) {
    const std::span<char> slot = SlotOf(block, field);
    // A leading '&' is how the program recognises an unset field.
    if (field.kind != FieldKind::Number && value.starts_with('&'))
        return Problem(
            field, value,
            "a value beginning with '&' reads as unset; use --unset " + std::string(field.option));
    // Text in a slot ends at its first NUL, so the characters behind it would be lost to a reader.
    if (value.find('\0') != std::string_view::npos)
        return Problem(field, value, "holds a NUL character");

    switch (field.kind) {
        case FieldKind::Text:
            if (value.size() > field.width - 1) return TooLong(field, value, field.width - 1);
            WriteText(slot, value);
            return {};
        case FieldKind::ModeFlags:
            if (value.size() > field.width - 1) return TooLong(field, value, field.width - 1);
            // Readers look at positions 0-7 one by one; a shorter text would
            // leave some of them to the terminator and the placeholder.
            if (value.size() < kModeFlagsUsed)
                return Problem(field, value,
                               std::to_string(value.size()) + " characters; ModeFlags needs " +
                                   std::to_string(kModeFlagsUsed) + " (positions 0-7)");
            WriteText(slot, value);
            return {};
        case FieldKind::UpdateVersion:
            // The limit counts the version alone, since the prefix takes up the start of the slot.
            if (value.size() > kUpdateVersionWidth - 1)
                return TooLong(field, value, kUpdateVersionWidth - 1);
            WriteText(slot, std::string(kUpdateVersionPrefix) + std::string(value));
            return {};
        case FieldKind::Address: {
            // The program reads exactly six characters of the text at start,
            // so the text is always written as six digits.
            const auto digits = HexDigits(value, kAddressDigits);
            if (!digits)
                return Problem(field, value,
                               "expected one to six hex digits (a 24-bit flash address)");
            // Zeros go on the left to keep the value: "2380" becomes "002380". Unpadded, a read of
            // six characters would run past the digits.
            const std::string text = std::string(kAddressDigits - digits->size(), '0') + *digits;
            WriteText(slot, text);
            // Both addresses share one kind, so the offset tells the end from the start. "12380"
            // stores the text "012380" and the number 0x012380 together. A later flash-end-value
            // edit changes the number alone.
            if (field.offset == offsetof(ConfigBlockLayout, FlashEndText))
                block.FlashEndValue = ParseHexText(text.c_str(), kAddressDigits);
            return {};
        }
        case FieldKind::Number: {
            const auto digits = HexDigits(value, kNumberDigits);
            if (!digits)
                return Problem(field, value, "expected one to eight hex digits (a 32-bit number)");
            // At most eight digits get this far, so the largest value, FFFFFFFF, still fits in 32
            // bits.
            const std::uint32_t number = ParseHexText(digits->c_str(), digits->size());
            std::memcpy(slot.data(), &number, sizeof number);
            return {};
        }
    }
    // Reached only by a kind outside the enumerators. With no default case, a compiler can warn
    // when a new kind is not handled above.
    return "unknown field kind";
}

std::string UnsetBlockField(ConfigBlockLayout& block, const BlockField& field) {
    if (field.kind == FieldKind::Number)
        return "--unset " + std::string(field.option) + ": " + std::string(field.name) +
               " is a number and has no placeholder";
    // For update-version this resets the whole shared slot, prefix included.
    WritePlaceholder(SlotOf(block, field));
    return {};
}

}  // namespace pellion

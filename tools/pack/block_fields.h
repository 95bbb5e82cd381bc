// The configuration block's fields as the packaging tool sets them: one
// readable option name per field, and the rules that keep each value inside
// its slot. A text is written over the field's placeholder ("&  ...  &"), so a
// packed slot holds exactly what packing a freshly built program gives,
// whatever an earlier packing left in it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "block/config_block.h"

namespace pellion {

enum class FieldKind {
    Text,           // free text, width - 1 characters at most
    ModeFlags,      // eight to 19 option characters
    Address,        // FlashStartText / FlashEndText: one to six hex digits
    Number,         // FlashEndValue: one to eight hex digits
    UpdateVersion,  // "Update Version : " + a version of up to 15 characters
};

struct BlockField {
    std::string_view option;  // without the leading "--"
    std::string_view name;    // the field's name in the block
    std::size_t offset;       // from the block's first byte
    std::size_t width;        // bytes of the slot (or of the number)
    FieldKind kind;
};

// Every field that can be set, in block order.
std::span<const BlockField> BlockFields();

// The field whose option is `option` (without "--"), or nullptr.
const BlockField* FindBlockField(std::string_view option);

// Sets the field from `value`. An empty result means done; otherwise the
// block is unchanged and the result says why, naming the option and its limit.
// Setting FlashEndText also sets FlashEndValue to the number the program reads
// from it at start.
std::string SetBlockField(ConfigBlockLayout& block, const BlockField& field,
                          std::string_view value);

// Writes the field's placeholder: the program then treats it as unset where it
// tests for that (FlashStartText, FlashEndText, LineSettingsText, ModelCode).
// An error for FlashEndValue, which is a number without a placeholder.
std::string UnsetBlockField(ConfigBlockLayout& block, const BlockField& field);

// The placeholder of a slot of `width` bytes: '&', blanks, '&' and a terminator.
void WritePlaceholder(std::span<char> slot);

}  // namespace pellion

// The command line: each blank-separated piece "/<letter><argument>" overrides
// one field of the ConfigBlock (or, with /f, imports an S-record file into its
// image store). The front end's long options come down to the same options,
// so both spellings set a field by one rule.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellion {

// One option as the configuration applies it: the letter of the '/' option
// and its argument.
struct ConfigOption {
    char letter;
    std::string argument;
    bool operator==(const ConfigOption&) const = default;
};

// The field an option writes and how many characters it holds (the slot's
// width less its terminator; for /s the slot's positions).
struct OptionField {
    std::string_view name;
    std::size_t limit;
};

// Nothing for /f (a file name, no field) and for letters that are no option.
std::optional<OptionField> FieldOfOption(char letter);

// The letter selects a '/' option (letters are case-sensitive).
bool IsOptionLetter(char letter);

// The '/' pieces of an argument text: cut at every blank; a piece counts
// when it begins with '/' and has a second character, which is the letter;
// the argument runs from the third character to the end of the piece.
std::vector<ConfigOption> SlashOptions(std::string_view argumentText);

// Applies the options in order; a later option overrides an earlier one with
// the same target, and unknown (or upper-case) letters change nothing. An
// argument longer than its field is cut to the field's width - 1 characters,
// and /s characters beyond the 20-byte ModeFlags slot are ignored: each such
// cut is returned as a warning that names the option, the field and its limit.
std::vector<std::string> ApplyOptions(std::span<const ConfigOption> options);

// ApplyOptions(SlashOptions(argumentText)). Nothing after a NUL counts: the
// text is a C string where it comes from.
std::vector<std::string> ApplyCommandLine(std::string_view argumentText);

// Prints each warning as "pellion: warning: <text>" on its own line.
void PrintOptionWarnings(std::span<const std::string> warnings, std::FILE* out);

}  // namespace pellion

/*
 * Turns the command line into a PackOptions and builds the usage text. One pass sorts arguments
 * into options and positional names and stops at the first error; checks that concern several
 * options together follow once the order no longer matters. Field options are not listed here:
 * parsing and usage text both draw on the block field table, so a new row there appears in both.
 * Field values are passed on unchecked.
 */
#include "pack_options.h"

#include <charconv>
#include <optional>

namespace pellion {
namespace {

std::optional<std::uint64_t> ParseSeed(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12x" stops at the 'x' and is refused, as is "0x10", since
    // from_chars reads decimal here. A minus sign, an empty text and a number beyond 64 bits fail
    // as well.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

PackOptions ParsePackOptions(const std::vector<std::string_view>& arguments) {
    PackOptions options;
    std::vector<std::string> positional;
    // Keeps the first message, so a later check cannot hide the original cause.
    const auto fail = [&](std::string text) {
        if (options.error.empty()) options.error = std::move(text);
    };

    for (std::size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        std::string_view argument = arguments[i];
        // Everything behind a bare "--" is positional, which allows a program name beginning with
        // '-'. It has this meaning only where an option could stand; directly after an option that
        // needs a value, it is taken as that value.
        if (argument == "--") {
            for (++i; i < arguments.size(); ++i) positional.emplace_back(arguments[i]);
            break;
        }
        // A lone "-" and an empty argument count as names, not options.
        if (!argument.starts_with('-') || argument == "-") {
            positional.emplace_back(argument);
            continue;
        }
        std::string_view name = argument;
        std::optional<std::string_view> inlineValue;
        // Only long options split, and at the first '=': "--window-title=a=b" gives the value
        // "a=b". "-o=x" stays whole and ends up as an unknown option.
        if (const auto equals = argument.find('=');
            argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        // An inline value is used even when empty. Otherwise the next argument is consumed
        // whatever it begins with, and advancing i keeps the loop from seeing it again.
        const auto takeValue = [&]() -> std::optional<std::string> {
            if (inlineValue) return std::string(*inlineValue);
            if (i + 1 >= arguments.size()) {
                fail(std::string(name) + " needs a value");
                return std::nullopt;
            }
            return std::string(arguments[++i]);
        };
        // Records the error without leaving the branch, so the flag is still set; the loop
        // condition then ends parsing.
        const auto noValue = [&]() {
            if (inlineValue) fail(std::string(name) + " takes no value");
        };

        if (name == "-h" || name == "--help") {
            noValue();
            options.help = true;
        } else if (name == "-f" || name == "--force") {
            noValue();
            options.force = true;
        } else if (name == "-q" || name == "--quiet") {
            noValue();
            options.quiet = true;
        } else if (name == "--show") {
            noValue();
            options.show = true;
        } else if (name == "--empty-image") {
            noValue();
            options.request.emptyImage = true;
        } else if (name == "-o" || name == "--output") {
            // Repeating a single-valued option such as this keeps the last value, whereas field
            // edits pile up in order.
            if (auto value = takeValue()) options.output = *value;
        } else if (name == "--image") {
            if (auto value = takeValue()) options.request.imagePath = *value;
        } else if (name == "--seed") {
            if (auto value = takeValue()) {
                options.request.seed = ParseSeed(*value);
                if (!options.request.seed) fail("--seed \"" + *value + "\": expected a number");
            }
        } else if (name == "--unset") {
            if (auto value = takeValue()) {
                // The image is not a row in the field table, so its name is tested before the
                // lookup.
                if (*value == "image") {
                    options.request.emptyImage = true;
                } else if (const BlockField* field = FindBlockField(*value)) {
                    // An edit without a value is what makes PackProgram write the placeholder.
                    options.request.edits.push_back({field, std::nullopt});
                } else {
                    fail("--unset \"" + *value + "\": no such field (see --help)");
                }
            }
        } else if (const BlockField* field =
                       name.starts_with("--") ? FindBlockField(name.substr(2)) : nullptr) {
            // Length and digits are judged later by SetBlockField, so a bad field value ends in
            // exit status 1 and not in a usage error.
            if (auto value = takeValue()) options.request.edits.push_back({field, *value});
        } else {
            fail("unknown option \"" + std::string(argument) + "\" (see --help)");
        }
    }

    // A request for help needs no program or output, so the checks below are skipped.
    if (!options.error.empty() || options.help) return options;
    if (positional.size() != 1) {
        fail(positional.empty() ? "no input program given (see --help)"
                                : "more than one input program given");
    } else {
        options.input = positional.front();
    }
    // Checked after the loop, so the pair is refused in whichever order the two were given.
    if (options.request.imagePath && options.request.emptyImage)
        fail("--image and an empty image (--empty-image, --unset image) exclude each other");
    if (options.show) {
        if (!options.output.empty() || !options.request.edits.empty() ||
            options.request.imagePath || options.request.emptyImage)
            fail("--show only reports; it takes no output, field or image options");
    } else if (options.error.empty() && options.output.empty()) {
        fail("no output file given (-o FILE)");
    }
    return options;
}

std::string PackUsageText() {
    std::string text = R"(Usage: pellion-pack PROGRAM -o OUTPUT [options]
  or:  pellion-pack --show PROGRAM
  or:  pellion-pack --help

Makes a copy of a built pellion program for one radio model and firmware
release: writes the fields of its configuration block and a firmware image
into a NEW program file. PROGRAM is never changed; OUTPUT gets PROGRAM's
permissions and is written only when every step succeeded.

  -o, --output FILE     the new program file
  -f, --force           replace OUTPUT if it exists
  -q, --quiet           no report of the packed copy
      --show            print what PROGRAM carries and write nothing
      --image FILE      import the S3 records of a Motorola S-record file into
                        the image store (records outside the packed flash
                        range are left out; a damaged file is refused)
      --empty-image     a store without firmware (same as --unset image)
      --seed N          draw the scrambling key and filler from seed N, for a
                        repeatable file (default: a fresh random key)
      --unset FIELD     write FIELD's placeholder ("&  ...  &"); the program
                        treats flash-start, flash-end, line-settings and
                        model-code as unset

Fields (--FIELD VALUE or --FIELD=VALUE; a value may begin with '-'):
)";
    for (const BlockField& field : BlockFields()) {
        std::string line = "      --" + std::string(field.option);
        // resize would also cut a longer line, so the 8 leading characters plus the option name
        // must stay under 30. The longest at present, update-version-label, comes to 28.
        line.resize(30, ' ');
        line += std::string(field.name);
        switch (field.kind) {
            case FieldKind::Text:
                // The limit is the slot width less the terminator, the same figure SetBlockField
                // enforces.
                line += ", up to " + std::to_string(field.width - 1) + " characters";
                break;
            case FieldKind::ModeFlags:
                line += ", 8 to " + std::to_string(field.width - 1) + " characters";
                break;
            case FieldKind::Address:
                line += ", 1 to 6 hex digits, written as six";
                break;
            case FieldKind::Number:
                line += ", 1 to 8 hex digits";
                break;
            case FieldKind::UpdateVersion:
                line += " after \"Update Version : \", up to 15 characters";
                break;
        }
        text += line + "\n";
    }
    // The exit statuses are written out by hand and must follow kExitRefused and kExitUsage in
    // pack_main.cpp.
    text += R"(
--flash-end also sets FlashEndValue to the number the program reads from it.
The image is imported with the flash range the packed block carries.
Exit status: 0 written, 1 refused (nothing written), 2 usage error.
)";
    return text;
}

}  // namespace pellion

/*
 * Turns the command line into a FrontEndOptions value and writes the texts that describe it.
 * Parser walks the arguments once: "--" options set fields, or become the same letter-and-argument
 * pairs that '/' pieces give, so both spellings reach the configuration as one ordered list. It
 * stops at the first error, which is stored in the options and not thrown. AnswerBeforeFrontEnd
 * then prints that error, the help or the version, or lets the caller go on. The help is built
 * from the same option tables the parser uses, so the two stay in step.
 */
#include "app/front_end_options.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

#include "block/config_block.h"
#include "block/split_text.h"
#include "block/text_slot.h"
#include "dialog/exit_codes.h"
#include "dialog/recovery.h"
#include "serial/port_naming.h"

#ifndef PELLION_VERSION
// Stands in when the build does not define the version.
#define PELLION_VERSION "0.0.0"
#endif

namespace pellion {
namespace {

// What a long option's value must be before it reaches its field.
enum class ValueRule {
    FileName,    // not empty; the import judges the file
    FieldText,   // fits the field
    LogLevel,    // 0, 1 or 2
    HexAddress,  // hex digits that fit the field and 32 bits
};

// A long option of the settings: a second spelling of a '/' option.
struct SettingOption {
    std::string_view name;       // without the leading "--"
    std::string_view valueName;  // as --help shows it
    char letter;                 // the '/' option it spells
    std::string_view slashForm;  // as --help shows the '/' spelling
    ValueRule rule;
    std::string_view help;
};

// The order here is the order in --help. The letter of a FieldText or HexAddress entry must be one
// FieldOfOption knows, because ValueError uses that field's limit and name without testing for an
// empty result.
constexpr SettingOption kSettingOptions[] = {
    {"firmware", "FILE", 'f', "/f<file>", ValueRule::FileName,
     "import a Motorola S-record file (S3 records) as the firmware for this "
     "run; a file that is not right is refused whole, with its reason, and "
     "nothing is written"},
    {"line", "RATE:BITS:PARITY:STOP:RTS", 'u', "/u<text>", ValueRule::FieldText,
     "line settings, e.g. 115200:8:N:1:D; settings the port cannot take end "
     "the program with exit code 2 before a port is opened"},
    {"driver", "TEXT", 'd', "/d<text>", ValueRule::FieldText,
     "USB driver-name pattern, searched case-sensitively in the port names "
     "in USB mode"},
    {"model-code", "TEXT", 'e', "/e<text>", ValueRule::FieldText,
     "model code sent in the ID confirm"},
    {"log", "0|1|2", 's', "/sYYY<n>", ValueRule::LogLevel,
     "log (mode flag 3): 0 off, 1 standard error, 2 file PellionHHMM.txt in "
     "the current directory"},
    {"flash-start", "HEX", 'x', "/x<hex>", ValueRule::HexAddress,
     "flash start address (inclusive)"},
    {"flash-end", "HEX", 'y', "/y<hex>", ValueRule::HexAddress, "flash end address (exclusive)"},
};

// The '/' options without a long spelling, as --help lists them.
struct SlashOnlyOption {
    std::string_view slashForm;
    char letter;
    std::string_view help;
};

// Each letter needs a field as well: Limit() reads its length for the help.
constexpr SlashOnlyOption kSlashOnlyOptions[] = {
    {"/c<text>", 'c', "match version, shown in the log only"},
    {"/m<text>", 'm', "model name"},
    {"/n<text>", 'n', "protected version, shown in the log only"},
    {"/r<text>", 'r', "update version"},
    {"/t<text>", 't', "window title"},
};

constexpr std::size_t kMaxAddressDigits = 8;  // significant hex digits of 32 bits

// Takes "33", "COM33" or "com33", but not "Com33". The whole rest must be a number from 1 to
// kMaxPortNumber: "33x" fails because parsing stops before the end, "-5" because it is not
// positive, and "COM" alone because no digits are left.
std::optional<int> ParsePortNumber(std::string_view text) {
    if (text.size() >= 3 && (text.substr(0, 3) == "COM" || text.substr(0, 3) == "com"))
        text.remove_prefix(3);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0 ||
        value > kMaxPortNumber)
        return std::nullopt;
    return value;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Why the value cannot be taken, or nothing when it can.
std::optional<std::string> ValueError(const SettingOption& option, std::string_view value) {
    const std::string head = "--" + std::string(option.name) + " " + Quoted(value) + ": ";
    // Empty when the letter has no field; only the FieldText and HexAddress cases below rely on
    // it.
    const std::optional<OptionField> field = FieldOfOption(option.letter);
    switch (option.rule) {
        case ValueRule::FileName:
            if (value.empty()) return head + "a file name is needed";
            return std::nullopt;
        case ValueRule::FieldText:
            // The '/' spelling cuts an overlong argument with a warning, while the long option
            // refuses it, so the run does not start with a shortened value.
            if (value.size() > field->limit)
                return head + std::to_string(value.size()) + " characters, but " +
                       std::string(field->name) + " holds at most " + std::to_string(field->limit);
            return std::nullopt;
        case ValueRule::LogLevel:
            if (value != "0" && value != "1" && value != "2")
                return head + "the log level is 0 (off), 1 (standard error) or 2 (file)";
            return std::nullopt;
        case ValueRule::HexAddress: {
            // Two limits apply: the length the field holds and the size of the number.
            // "000FFFFFFFF" has its first non-zero digit at index 3, so 11 - 3 = 8 digits count
            // and the value fits 32 bits, provided the field holds 11 characters. "100000000" has
            // 9 and is refused. A text of zeros alone finds no such digit, counts as 0 and is
            // taken.
            bool digits = !value.empty() && value.size() <= field->limit;
            for (const char c : value) digits = digits && IsHexDigit(c);
            const std::size_t leadingZeros = value.find_first_not_of('0');
            const std::size_t significant =
                leadingZeros == std::string_view::npos ? 0 : value.size() - leadingZeros;
            if (!digits || significant > kMaxAddressDigits)
                return head + std::string(field->name) + " takes 1 to " +
                       std::to_string(field->limit) +
                       " hex digits with a value of at most FFFFFFFF";
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The value as the '/' option's argument: --log touches position 3 alone,
// since 'Y' keeps a position.
std::string SlashArgument(const SettingOption& option, std::string_view value) {
    // --log=2 becomes "YYY2": positions 0 to 2 keep their flags and position 3 becomes '2'.
    if (option.rule == ValueRule::LogLevel) return "YYY" + std::string(value);
    return std::string(value);
}

// The pointer leads into the constant table and stays valid; null means that no setting has this
// name.
const SettingOption* FindSettingOption(std::string_view name) {
    for (const SettingOption& option : kSettingOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

// "33,34,COM40": each a port number, none twice. Nothing with the reason in
// `error` otherwise.
std::optional<std::vector<int>> ParsePortList(std::string_view text, std::string& error) {
    // Ports keep the order in which they are given. Duplicates are found by number and not by
    // spelling, so "33,COM33" is refused, and an empty piece, as in "33,,34", is not a port.
    std::vector<int> ports;
    for (const std::string& piece : SplitText(text, ",")) {
        const std::optional<int> port = ParsePortNumber(piece);
        if (!port) {
            error = Quoted(piece) + " is not a port";
            return std::nullopt;
        }
        if (std::find(ports.begin(), ports.end(), *port) != ports.end()) {
            error = "COM" + std::to_string(*port) + " is named twice";
            return std::nullopt;
        }
        ports.push_back(*port);
    }
    return ports;
}

// The options only a station takes.
constexpr std::string_view kStationOnly[] = {"ports", "report", "retry"};

// Reads one command line; run() moves the result out, so a Parser serves for a single call. next_
// is the index of the next unread argument, and both run() and value() advance it.
class Parser {
  public:
    Parser(int argc, char** argv) : argc_(argc), argv_(argv) {}

    FrontEndOptions run() {
        // There is no step in the loop head because the body takes one argument, or two when
        // value() fetches the next one. A stored error ends the loop, so the first problem is the
        // one reported.
        for (next_ = 1; next_ < argc_ && options_.error.empty();) {
            const int first = next_;
            const std::string_view argument(argv_[next_++]);
            if (argument.starts_with("--")) {
                const bool stationOwn = longOption(argument);
                // Its value too, when it came as the next argument.
                if (!stationOwn) {
                    // Passes on exactly what was consumed: "--port 33" hands over two arguments
                    // and "--port=33" one.
                    for (int i = first; i < next_; ++i) options_.passOn.emplace_back(argv_[i]);
                }
            } else {
                options_.passOn.emplace_back(argument);
                // '/' pieces, or words that are neither: ignored as the
                // whole command line's pieces are, but not unseen.
                for (ConfigOption& option : SlashOptions(argument))
                    options_.config.push_back(std::move(option));
                // The argument is split a second time to find what SlashOptions left aside. In
                // "/s0 hello" the first piece is an option and is skipped here, while "hello" goes
                // to the ignored pieces for a later warning.
                for (std::string& piece : SplitText(argument, " ")) {
                    const bool option =
                        piece.size() >= 2 && piece[0] == '/' && IsOptionLetter(piece[1]);
                    // Empty pieces are blanks in a row, which nobody types as a word.
                    if (!piece.empty() && !option) options_.ignored.push_back(std::move(piece));
                }
            }
        }
        // Done after the loop, since --station may follow the options that need it, as in
        // "--ports=33 --station".
        if (options_.error.empty()) checkStation();
        return std::move(options_);
    }

  private:
    // Asks which names were given instead of looking at the values, because "--retry=0" leaves the
    // same number as the default and must still be refused without --station.
    void checkStation() {
        if (!options_.station) {
            for (const std::string_view name : kStationOnly) {
                if (given_.contains(std::string(name)))
                    return fail("--" + std::string(name) + " needs --station", kExitUsage);
            }
            return;
        }
        if (options_.port)
            fail("--station updates the ports --ports names, not --port", kExitUsage);
    }

    // Only records the problem; the caller has to return by itself, and run() then stops at its
    // loop condition.
    void fail(std::string text, int exitCode) {
        options_.error = std::move(text);
        options_.errorExitCode = exitCode;
    }

    // The value after '=' in the same argument, or the next argument as it
    // stands (it may begin with '-' or '/': it is the value, not an option).
    std::optional<std::string_view> value(std::string_view name,
                                          std::optional<std::string_view> attached) {
        // An attached value may be empty: "--report=" yields an empty text, which the option
        // judges itself. An empty optional means that no argument was left and that fail() has
        // already been called, so callers simply return.
        if (attached) return attached;
        if (next_ < argc_) return std::string_view(argv_[next_++]);
        fail("--" + std::string(name) + " needs a value", kExitBadOptionValue);
        return std::nullopt;
    }

    // Reads one "--" option (and its value). True when it is the station's
    // own, which a station's updaters are not given.
    bool longOption(std::string_view argument) {
        const std::size_t equals = argument.find('=');
        // For "--port=33" the '=' is at 6, so 6 - 2 = 4 characters from index 2 give "port".
        // Without '=' the position is npos, the count is huge and substr stops at the end of the
        // text. "--=x" gives an empty name, which ends as an unknown option.
        const std::string_view name = argument.substr(2, equals - std::min(equals, std::size_t{2}));
        std::optional<std::string_view> attached;
        if (equals != std::string_view::npos) attached = argument.substr(equals + 1);
        given_.insert(std::string(name));

        // The switches share one path: the name picks the field to set. A pointer still null means
        // that the name is not a switch, and the options with values are tried next.
        bool* flag = nullptr;
        if (name == "console") flag = &options_.console;
        if (name == "help") flag = &options_.help;
        if (name == "version") flag = &options_.version;
        if (name == "info") flag = &options_.info;
        if (name == "list-ports") flag = &options_.listPorts;
        if (name == "station") flag = &options_.station;
        if (name == "recover") flag = &options_.recover;
        if (flag != nullptr) {
            if (attached) {
                fail("--" + std::string(name) + " takes no value", kExitUsage);
                return false;
            }
            *flag = true;
            // The updaters get --console from the station, in its place.
            return name == "station" || name == "console";
        }
        if (name == "port") {
            const auto text = value(name, attached);
            if (!text) return false;
            options_.port = ParsePortNumber(*text);
            if (!options_.port)
                fail("--port " + Quoted(*text) + ": not a port (expected --port=<number> or " +
                         "--port=COM<number>, 1 to " + std::to_string(kMaxPortNumber) + ")",
                     kExitBadOptionValue);
            return false;
        }
        // True is returned on failure too: the list belongs to the station and is not passed on to
        // its updaters.
        if (name == "ports") {
            const auto text = value(name, attached);
            if (!text) return true;
            std::string error;
            if (auto ports = ParsePortList(*text, error)) {
                options_.ports = std::move(*ports);
            } else {
                fail("--ports " + Quoted(*text) + ": " + error +
                         " (expected --ports=<n>,<n>,... with numbers from 1 to " +
                         std::to_string(kMaxPortNumber) + ")",
                     kExitBadOptionValue);
            }
            return true;
        }
        if (name == "report") {
            const auto text = value(name, attached);
            if (!text) return true;
            if (text->empty()) fail("--report \"\": a file name is needed", kExitBadOptionValue);
            options_.reportPath = std::string(*text);
            return true;
        }
        if (name == "retry") {
            const auto text = value(name, attached);
            if (!text) return true;
            // The whole text must be a number from 0 to kMaxRetries. "2x" fails because parsing
            // ends before the 'x', and "-1" because it is below 0.
            int retries = -1;
            const auto [end, ec] =
                std::from_chars(text->data(), text->data() + text->size(), retries);
            if (ec != std::errc() || end != text->data() + text->size() || retries < 0 ||
                retries > kMaxRetries) {
                fail("--retry " + Quoted(*text) + ": further tries per radio, 0 to " +
                         std::to_string(kMaxRetries),
                     kExitBadOptionValue);
            }
            options_.retries = retries;
            return true;
        }
        // Settings are looked up after the names handled above, and whatever is not found here is
        // unknown. Returning false puts a setting into passOn, so that a station's updaters get it
        // as well.
        if (const SettingOption* setting = FindSettingOption(name)) {
            const auto text = value(name, attached);
            if (!text) return false;
            if (auto error = ValueError(*setting, *text)) {
                fail(std::move(*error), kExitBadOptionValue);
                return false;
            }
            // Appended to the same list as the '/' pieces, in command-line order, which is what
            // lets the later of two settings for one field win.
            options_.config.push_back({setting->letter, SlashArgument(*setting, *text)});
            return false;
        }
        fail("unknown option \"" + std::string(argument) + "\"", kExitUsage);
        return false;
    }

    int argc_;
    char** argv_;
    int next_ = 1;
    FrontEndOptions options_;
    std::set<std::string> given_;  // the names of the "--" options given
};

constexpr std::size_t kHelpColumn = 31;  // where an option's text starts
constexpr std::size_t kHelpWidth = 79;   // characters a line may hold

constexpr std::size_t kExitCodeColumn = 6;  // where an exit code's text starts

// The help's lines, word-wrapped to the width less the column; a line of the
// help that begins with a blank is kept as it stands (a small table).
std::vector<std::string> WrapHelp(std::string_view help, std::size_t column = kHelpColumn) {
    // 79 - 31 = 48 characters per line for an option's help, and 79 - 6 = 73 for an exit code's.
    const std::size_t kWidth = kHelpWidth - column;
    std::vector<std::string> lines;
    for (const std::string& paragraph : SplitText(help, "\n")) {
        if (paragraph.starts_with(' ')) {
            lines.push_back(paragraph);
            continue;
        }
        std::string line;
        for (const std::string& word : SplitText(paragraph, " ")) {
            // The 1 is the blank before the word. Words are never split: one longer than the width
            // gets a line to itself and runs over.
            if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        lines.push_back(line);
    }
    return lines;
}

// "  <left>", then the help from the column on (below it when left is long).
void AddHelpEntry(std::string& text, std::string_view left, std::string_view help) {
    std::string line = "  " + std::string(left);
    // At least two blanks must separate the option from its text. With a column of 31, a left part
    // of up to 27 characters shares the line (2 + 27 + 2 = 31); from 28 on it stands alone and the
    // text starts below.
    if (line.size() + 2 > kHelpColumn) {
        text += line + "\n";
        line.clear();
    }
    for (const std::string& helpLine : WrapHelp(help)) {
        // Pads the first line after the option's name, and fills the following ones, empty by
        // then, with blanks alone.
        line.resize(kHelpColumn, ' ');
        text += line + helpLine + "\n";
        line.clear();
    }
}

// The exit codes from their table, each code with what it says of a run
// and of a station's.
std::string ExitCodesHelp() {
    std::string text = "Exit codes:\n";
    for (const ExitCodeMeaning& meaning : kExitCodeTable) {
        std::string line = "  " + std::to_string(meaning.code);
        // The station's words on a line of their own; the ';' keeps the
        // manual page, which joins the lines, one sentence.
        const std::string help =
            std::string(meaning.run) + ";\n--station: " + std::string(meaning.station);
        for (const std::string& helpLine : WrapHelp(help, kExitCodeColumn)) {
            // The code stands on its first line only; later lines are cleared and padded to the
            // column.
            line.resize(kExitCodeColumn, ' ');
            text += line + helpLine + "\n";
            line.clear();
        }
    }
    return text;
}

// For letters that have a field only: the result of FieldOfOption is used without a test.
std::string Limit(char letter) {
    return " (up to " + std::to_string(FieldOfOption(letter)->limit) + " characters)";
}

}  // namespace

FrontEndOptions ParseFrontEndOptions(int argc, char** argv) {
    // Without an argument array the options keep their defaults, which carry no error.
    if (argv == nullptr) return {};
    return Parser(argc, argv).run();
}

std::vector<std::string> IgnoredPieceWarnings(const FrontEndOptions& options) {
    std::string letters;
    // The list is made from IsOptionLetter, the test the parser applies, so the warning names
    // exactly the letters that are accepted.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        if (IsOptionLetter(letter))
            letters += std::string(letters.empty() ? "" : " ") + '/' + letter;
    }
    std::vector<std::string> warnings;
    for (const std::string& piece : options.ignored) {
        std::string why;
        // The character after '/' is quoted only when it is visible ASCII, so a control character
        // or the first byte of a longer UTF-8 character is not printed on its own. "/F1" is told
        // that "/F" is no option, while a lone "/" is told that no letter follows.
        const bool letterShown = piece.size() >= 2 && piece[1] > ' ' && piece[1] < 0x7F;
        if (piece[0] == '/' && !letterShown) {
            why = "no option letter follows the '/'";
        } else if (piece[0] == '/') {
            why = piece.substr(0, 2) + " is no option; the '/' options are " + letters +
                  ", in lower case";
        } else {
            why = "not an option: a setting begins with '/' or \"--\" (see pellion --help)";
        }
        warnings.push_back(Quoted(piece) + " ignored: " + why);
    }
    return warnings;
}

std::string ProgramAndVersion() {
    return std::string("pellion ") + PELLION_VERSION;
}

// Reads the process-wide block as it stands; settings from the command line show only if they have
// been applied before.
std::string VersionText() {
    return ProgramAndVersion() + "\n" + std::string(SlotText(ConfigBlock.UpdateVersionLabel)) +
           " (" + std::string(SlotText(ConfigBlock.ModelName)) + ")\n";
}

// The layout has a second reader, the manual page made from this text, so indentation and line
// breaks carry meaning beyond the terminal.
std::string UsageText() {
    std::string text = R"usage(Usage: pellion [--console] [--port N] [SETTING]...
  or:  pellion --station [--ports N,N,...] [--retry N] [--report FILE] [SETTING]...
  or:  pellion --list-ports [SETTING]...
  or:  pellion --info [SETTING]...
  or:  pellion --help | --version

Updates the firmware of a marine radio over a serial line: lists the serial
ports, reads the radio's version, and on Start writes the firmware this copy
carries (or the S-record file given with --firmware) into the radio's flash.

Front end:
)usage";
    AddHelpEntry(text, "--console",
                 "no window: status lines on standard output, a progress bar, "
                 "message boxes printed and acknowledged; Version is pressed on "
                 "the preselected port (serial mode) and Start once ready");
    AddHelpEntry(text, "--port=N, --port N", "preselect port COM<N> (also --port=COM<N>)");
    AddHelpEntry(text, "--recover",
                 "write a radio whose version cannot be read (no version reply, an empty "
                 "or unreadable text), as a radio whose update was cut short may answer; "
                 "without it such a radio is not written. A readable version meets the "
                 "version rule as ever. Needs a model code (--model-code, or the copy's "
                 "own): the ID confirm with it is what proves the radio's model");
    AddHelpEntry(text, "--list-ports",
                 "print the ports the window would list (COM number, name and "
                 "device, marked \"no access\" where this user may not open "
                 "it) and the one USB mode would select with these "
                 "settings, and end; exit code 2 when there is none. Opens no "
                 "port and needs no display");
    AddHelpEntry(text, "--info",
                 "print what this copy carries (settings, flash range, mode "
                 "flags, image blocks and the CRC-32 of the bytes an update "
                 "writes) after the settings have acted, and end");
    AddHelpEntry(text, "--station",
                 "update every radio at once, one console update per radio in a "
                 "process of its own: in USB mode every port whose name holds the "
                 "driver pattern, else the ports --ports names. A live table on a "
                 "terminal (a line per event otherwise), a summary at the end; each "
                 "radio's log in Pellion-COM<N>-HHMM.txt (off with --log=0). "
                 "Ctrl-C starts no new try and lets the writes under way finish; "
                 "a second Ctrl-C ends every update at once. Closing the terminal "
                 "counts as the first Ctrl-C");
    AddHelpEntry(text, "--ports=N,N,...", "the station's radios: these ports, in this order");
    AddHelpEntry(text, "--retry=N",
                 "update a radio whose write failed after the erase again from the "
                 "start, up to N more times (0 to " +
                     std::to_string(kMaxRetries) + "; default 0)");
    AddHelpEntry(text, "--report=FILE",
                 "write a JSON record of the station's run: per radio the port, the "
                 "version before, the image's CRC-32, the result, the times, the tries "
                 "and the log file");
    AddHelpEntry(text, "--help", "this text");
    AddHelpEntry(text, "--version", "program version and update version");

    text += R"usage(
Settings:
Each setting overrides one field of the copy's configuration for this run;
of two settings of one field, the later one wins. A long option's value
follows as the next argument or after '=' and may hold blanks. The '/'
spelling is one blank-separated piece, '/', a letter and the argument up to
the end of the piece (so it holds no blank); a longer argument than its field
holds is cut, and a piece that is no option is ignored, each with a warning on
standard error.
)usage";
    for (const SettingOption& option : kSettingOptions) {
        std::string help(option.help);
        // Of the long options only the free texts get their field's length added. The line
        // settings are left out, and so are file, log level and addresses, whose rules are not
        // FieldText.
        if (option.rule == ValueRule::FieldText && option.letter != 'u')
            help += Limit(option.letter);
        AddHelpEntry(text,
                     "--" + std::string(option.name) + "=" + std::string(option.valueName) + ", " +
                         std::string(option.slashForm),
                     help);
    }
    for (const SlashOnlyOption& option : kSlashOnlyOptions)
        AddHelpEntry(text, option.slashForm, std::string(option.help) + Limit(option.letter));
    // The lines after the first begin with a blank, so WrapHelp keeps them unwrapped. They have to
    // be held to 48 characters by hand; the one for position 0 uses all of them.
    AddHelpEntry(text, "/s<flags>",
                 "mode flags, one character per position; a character above 'X' "
                 "(such as 'Y' or any lower-case letter) keeps that position:\n"
                 " 0    connection: 1 USB (automatic), else serial\n"
                 " 1-2  unit code; X in position 1 for none\n"
                 " 3    log: 0 off, 1 standard error, 2 file\n"
                 " 4    1: read the flash status after each chunk\n"
                 " 5    1: no version check\n"
                 " 6    write-mode answer: 0 acknowledgement and\n"
                 "      status, else acknowledgement only\n"
                 " 7    command sequence: 0 normal, else for an\n"
                 "      AIS unit");

    text += R"usage(
Ports are numbered COM<n>: /dev/ttyS<k> is COM<k+1>, /dev/ttyUSB<k> COM<k+33>,
/dev/ttyACM<k> COM<k+65>. Every link in the port directory ($PELLION_PORT_DIR,
by default $XDG_RUNTIME_DIR/pellion/ports) whose name holds "(COM<n>)" is a
port too.

)usage";
    text += ExitCodesHelp();
    text += "\n";
    // One paragraph whose second line is not indented: the manual page made
    // from this text joins it into one sentence.
    text += "This copy: ";
    text += SlotText(ConfigBlock.UpdateVersionLabel);
    text += ", mode flags ";
    // The eight characters are positions 0 to 7, those the table under /s lists; shorter flags are
    // shown as far as they go.
    text += SlotText(ConfigBlock.ModeFlags).substr(0, 8);
    text += ",\nline settings ";
    text += SlotText(ConfigBlock.LineSettingsText);
    text += "\n";
    // "  $ " marks a command line, which the manual page sets as one.
    text += R"usage(
Examples:
  $ pellion --console --port 33 --firmware "new firmware.s3" /s0
  $ pellion --station --ports=33,34 --retry=1 --report=run.json /s0
)usage";
    return text;
}

std::optional<int> AnswerBeforeFrontEnd(const FrontEndOptions& options, std::FILE* out,
                                        std::FILE* err) {
    // An error goes before --help and --version, so "--help --bogus" prints the error and returns
    // its code. Help in turn goes before version. An empty result means that nothing was answered
    // and the front end should start.
    if (!options.error.empty()) {
        std::fprintf(err, "pellion: %s (see pellion --help)\n", options.error.c_str());
        return options.errorExitCode;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), out);
        return kExitNormal;
    }
    if (options.version) {
        std::fputs(VersionText().c_str(), out);
        return kExitNormal;
    }
    return std::nullopt;
}

std::string RecoverOptionRefusal(const FrontEndOptions& options) {
    // An empty text means no objection; without --recover the rule is not even asked.
    return options.recover ? RecoverRefusal() : std::string();
}

}  // namespace pellion

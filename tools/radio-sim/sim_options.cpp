/*
 * Turns the simulator's command line into one set of options, or into one error text, and supplies
 * the help text. A parser walks the arguments once, separates each option name from its value, and
 * hands the pair to a single dispatch method that checks the value and stores it. The first value
 * that fails stops the walk, and the partly filled options are dropped, so the caller gets a
 * complete set or none. Options that depend on each other are compared after the walk, which makes
 * their order on the command line irrelevant. Nothing here opens a file or a device: paths are
 * stored as given.
 */
#include "sim_options.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace pellion::sim {

namespace {

// Shared by --delay and --delay-on. The limit is repeated by hand in both error messages, so a
// change here must be made there too.
constexpr std::uint32_t kMaxDelayMs = 600000;    // ten minutes: beyond that it is a hang
// The transport loop relies on this cap: it reads rate / 10 / 200 bytes at a time into a 4096-byte
// buffer. At 4000000 that is 2000 bytes, which fits; a rate of 8194000 would ask for 4097.
constexpr std::uint32_t kMaxBaudRate = 4000000;  // bits per second
constexpr std::uint32_t kMaxUsbLatencyMs = 255;  // what an adapter's latency timer can be set to
// Counted in bytes, so a character that takes several bytes in UTF-8 uses up several of the 64.
constexpr std::size_t kMaxFieldText = 64;        // version, model and code texts
constexpr std::size_t kMaxLinkName = 200;

// Accepts plain decimal digits only, with both bounds included. Signs, spaces and trailing
// characters are refused, as is a number too large for 32 bits, so "12ms", "+5" and "-1" all give
// nullopt instead of a partial or wrapped value.
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t min,
                                         std::uint32_t max) {
    std::uint32_t value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit and still reports success, so the
    // end pointer has to be compared as well: "12ms" yields 12 with the end at 'm'. A value that
    // overflows is reported through ec.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

// Reads one or two hex digits with an optional 0x prefix: "4" gives 4, "10" gives 16 and "0x1F"
// gives 31. Decimal is never assumed, which matters for texts such as "10" that are valid in both
// bases.
std::optional<std::uint8_t> ParseStatusByte(std::string_view text) {
    // from_chars does not accept a 0x prefix in base 16: it would read the 0 and stop at the x.
    // The prefix therefore goes first, and the length check below sees the digits alone, so a bare
    // "0x" is refused as empty.
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    if (text.empty() || text.size() > 2) return std::nullopt;
    std::uint32_t value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // Two hex digits reach 0xFF at most, so the narrowing loses nothing. The length check above is
    // what guarantees this.
    return static_cast<std::uint8_t>(value);
}

// A text that goes into a frame field: no field or line separators.
bool IsFieldText(std::string_view text) {
    // An empty text passes, and so does one of exactly 64 bytes.
    if (text.size() > kMaxFieldText) return false;
    for (char c : text) {
        if (c == '\t' || c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

// True when the name holds "(COM", at least one digit and ")" directly after one another, anywhere
// in the text. The match is case-sensitive, and the number itself is not checked for range.
bool HoldsComNumber(std::string_view name) {
    // A failed candidate does not end the search. In "Radio (COM) (COM12)" the first hit has no
    // digits, so the search resumes one character further on and finds the second.
    for (std::size_t at = name.find("(COM"); at != std::string_view::npos;
         at = name.find("(COM", at + 1)) {
        std::size_t digits = at + 4;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
        // The digit scan may run to the end of the name, as in "(COM12", so the bound is tested
        // before the closing parenthesis is read.
        if (digits > at + 4 && digits < name.size() && name[digits] == ')') return true;
    }
    return false;
}

// The result meets the rules that --name enforces, a "(COM<n>)" and no '/', so --com stores it
// without checking it again.
std::string LinkNameForNumber(std::uint32_t number) {
    return "TRB-42K Simulated Radio (COM" + std::to_string(number) + ")";
}

// "SELECTOR=VALUE": the selector may hold ':' itself, so split at '='.
bool SplitAssignment(std::string_view text, std::string_view& left, std::string_view& right) {
    // The last '=' is taken, so the value on the right can never hold one. "CFLER:1=02" splits
    // into "CFLER:1" and "02". Both parts are views into the caller's text and live no longer than
    // it does.
    const std::size_t at = text.rfind('=');
    if (at == std::string_view::npos) return false;
    left = text.substr(0, at);
    right = text.substr(at + 1);
    return true;
}

// Says whether a name is an option that takes a value. Run asks this before it looks for the
// value, so a misspelt option is reported as unknown and does not swallow the argument after it. A
// new value option needs an entry here as well as a branch in Apply.
bool IsValueOption(std::string_view name) {
    static constexpr std::string_view kNames[] = {"version-text",
                                                  "model",
                                                  "id-code",
                                                  "half-written-version",
                                                  "state",
                                                  "name",
                                                  "com",
                                                  "port-dir",
                                                  "device",
                                                  "flash-out",
                                                  "log",
                                                  "baud",
                                                  "usb-latency",
                                                  "on-hangup",
                                                  "busy",
                                                  "status-after-id",
                                                  "status-after-chunk",
                                                  "status-on",
                                                  "cmder",
                                                  "cmdun",
                                                  "drop",
                                                  "corrupt",
                                                  "hangup",
                                                  "hangup-at-chunk",
                                                  "delay",
                                                  "delay-on"};
    for (std::string_view known : kNames) {
        if (name == known) return true;
    }
    return false;
}

// Holds the state of one parse: the options filled so far, the text of the last error and two
// flags for the check at the end. The helpers share one convention: they return false after
// setting error_, and Run turns that into the failed result.
class Parser {
  public:
    // Expects the arguments without the program name. Help is only noted and the walk goes on, so
    // a bad option after --help still produces an error. For an option that holds a single value
    // the last one given wins, while the selector options add up.
    OptionsResult Run(const std::vector<std::string>& args) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string_view arg = args[i];
            if (arg == "-h" || arg == "--help") {
                options_.help = true;
                continue;
            }
            if (!arg.starts_with("--")) return Fail("unexpected argument '" + args[i] + "'");
            // A copy rather than a view, because the name is cut at the '=' below.
            std::string name(arg.substr(2));
            std::optional<std::string> value;
            // The split is at the first '=', so the value may hold more of them:
            // "--status-on=CFLER:1=02" gives the name "status-on" and the value "CFLER:1=02". The
            // value is copied out before the name is shortened, since the resize discards it.
            if (const std::size_t eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
            // Handled before the value options because it must not consume the following argument.
            // It is left out of the list in IsValueOption for the same reason.
            if (name == "flash-range") {
                if (value) return Fail("--flash-range takes no value");
                options_.flashRangeOnly = true;
                continue;
            }
            if (!IsValueOption(name)) return Fail("unknown option --" + name);
            // An empty optional means there was no '=' at all. "--log=" does carry a value, the
            // empty text, and goes to Apply to be judged there instead of taking the next
            // argument.
            if (!value) {
                if (i + 1 >= args.size()) return Fail("--" + name + " needs a value");
                // The index moves on so that the loop does not read the value as an option. The
                // argument is taken whatever it looks like, even when it begins with "--".
                value = args[++i];
            }
            if (!Apply(name, *value)) return Fail(error_);
        }
        // Both options write the same link name, so without this check the later one would
        // silently win. Giving one of them twice is allowed.
        if (haveName_ && haveCom_) return Fail("give either --name or --com, not both");
        return {options_, {}};
    }

  private:
    // Returns no options at all, whatever was stored before the error, so a caller cannot go on
    // with half a command line.
    OptionsResult Fail(std::string error) { return {std::nullopt, std::move(error)}; }

    // Builds a message such as "--baud 'fast': bits per second, 0 (unpaced) to 4000000". It
    // returns false in every case so that a branch of Apply can report and leave in one statement.
    bool Bad(const std::string& name, std::string_view value, std::string_view expected) {
        error_ = "--" + name + " '" + std::string(value) + "': " + std::string(expected);
        return false;
    }

    // Parses one frame selector and reports the reason ParseFrameSelector gives. The output is
    // assigned only on success.
    bool Selector(const std::string& name, std::string_view value, FrameSelector& out) {
        std::string why;
        auto selector = ParseFrameSelector(value, why);
        if (!selector) {
            error_ = "--" + name + " " + why;
            return false;
        }
        out = std::move(*selector);
        return true;
    }

    // Appends to the list, which is what lets these options be repeated. A selector that does not
    // parse leaves the list as it was.
    bool SelectorList(const std::string& name, std::string_view value,
                      std::vector<FrameSelector>& list) {
        FrameSelector selector;
        if (!Selector(name, value, selector)) return false;
        list.push_back(std::move(selector));
        return true;
    }

    bool FieldText(const std::string& name, std::string_view value, std::string& out) {
        if (!IsFieldText(value)) {
            return Bad(name, value, "at most 64 characters, no TAB, CR or LF");
        }
        out = std::string(value);
        return true;
    }

    // Checks one value and stores it in the options. A false return means error_ has been set, by
    // Bad or by Selector. Each branch ends in a return, so a name that reaches the bottom matched
    // none of them.
    bool Apply(const std::string& name, std::string_view value) {
        auto& o = options_;
        if (name == "version-text") return FieldText(name, value, o.versionText);
        if (name == "model") return FieldText(name, value, o.modelName);
        // emplace makes the optional hold a string before the text is checked. A code given as
        // empty text therefore still counts as given, unlike an absent option. A refused text
        // leaves an empty string behind, which does not matter because Run then discards the
        // options.
        if (name == "id-code") return FieldText(name, value, o.idCode.emplace());
        if (name == "name") {
            // The name becomes a directory entry inside the port directory, so a '/' would point
            // somewhere else. The "(COM<n>)" part is what lets the updater list the link as a
            // port.
            if (value.empty() || value.size() > kMaxLinkName || value.find('/') != value.npos ||
                !HoldsComNumber(value)) {
                return Bad(name, value, "a file name holding \"(COM<n>)\", without '/'");
            }
            o.linkName = std::string(value);
            haveName_ = true;
            return true;
        }
        if (name == "com") {
            const auto number = ParseNumber(value, 1, 65535);
            if (!number) return Bad(name, value, "a port number from 1 to 65535");
            o.linkName = LinkNameForNumber(*number);
            haveCom_ = true;
            return true;
        }
        if (name == "half-written-version") {
            // Values must match these words exactly, including case. The error message below and
            // the help text repeat the words by hand, so a new kind has to be added in all three
            // places.
            static constexpr std::pair<std::string_view, HalfWrittenAnswer> kKinds[] = {
                {"version", HalfWrittenAnswer::Version},  {"silent", HalfWrittenAnswer::Silent},
                {"no-reply", HalfWrittenAnswer::NoReply}, {"empty", HalfWrittenAnswer::Empty},
                {"dashes", HalfWrittenAnswer::Dashes},    {"garbage", HalfWrittenAnswer::Garbage},
                {"loader", HalfWrittenAnswer::Loader},
            };
            for (const auto& [kind, answer] : kKinds) {
                if (value == kind) {
                    o.halfWrittenAnswer = answer;
                    return true;
                }
            }
            return Bad(name, value, "version, silent, no-reply, empty, dashes, garbage or loader");
        }
        if (name == "port-dir" || name == "device" || name == "flash-out" || name == "log" ||
            name == "state") {
            // The transport code reads an empty path as "option not given": no log, no state file,
            // or a pseudo-terminal instead of a device. An empty value would thus switch the
            // option off without a word, so it is refused.
            if (value.empty()) return Bad(name, value, "a path");
            // The last arm catches whatever the others do not name. An option added to the
            // condition above without an arm of its own here would overwrite the log path.
            std::string& target = name == "port-dir"    ? o.portDirectory
                                  : name == "device"    ? o.devicePath
                                  : name == "flash-out" ? o.flashOutPath
                                  : name == "state"     ? o.statePath
                                                        : o.logPath;
            target = std::string(value);
            return true;
        }
        if (name == "baud") {
            // Zero is a valid rate and means no pacing at all; the transport loop tests for it
            // before it computes any line time.
            const auto rate = ParseNumber(value, 0, kMaxBaudRate);
            if (!rate) return Bad(name, value, "bits per second, 0 (unpaced) to 4000000");
            o.baudRate = *rate;
            return true;
        }
        if (name == "usb-latency") {
            const auto ms = ParseNumber(value, 0, kMaxUsbLatencyMs);
            if (!ms) return Bad(name, value, "milliseconds, 0 (none) to 255");
            o.usbLatency = std::chrono::milliseconds(*ms);
            return true;
        }
        if (name == "on-hangup") {
            if (value == "exit") {
                o.onHangup = HangupAction::Exit;
            } else if (value == "reopen") {
                o.onHangup = HangupAction::Reopen;
            } else {
                return Bad(name, value, "exit or reopen");
            }
            return true;
        }
        if (name == "busy") {
            // Without a colon, find returns npos and substr(0, npos) is the whole text, so the
            // count parses the same way in both forms.
            const std::size_t colon = value.find(':');
            const auto count = ParseNumber(value.substr(0, colon), 0, UINT32_MAX);
            // Optional, so that a bad second number can be told from a missing one. "3" gives 3
            // busy reads from read 1, and "3:5" gives 3 from read 5, but "3:" and "3:0" are
            // refused instead of falling back to 1.
            std::optional<std::uint32_t> from = 1;
            if (colon != std::string_view::npos) {
                from = ParseNumber(value.substr(colon + 1), 1, UINT32_MAX);
            }
            if (!count || !from) return Bad(name, value, "COUNT or COUNT:FROM, FROM from 1");
            o.busyReads = *count;
            o.busyFrom = *from;
            return true;
        }
        if (name == "status-after-id") {
            const auto status = ParseStatusByte(value);
            if (!status) return Bad(name, value, "a status byte in hex, e.g. 10");
            // Goes into the same list as --status-on, so the two options can be combined and their
            // entries stay in command-line order.
            o.statusOn.push_back({FrameSelector{"CFLID", 0, false}, *status});
            return true;
        }
        if (name == "status-after-chunk") {
            const std::size_t colon = value.find(':');
            const auto chunk = ParseNumber(value.substr(0, colon), 1, UINT32_MAX);
            // The missing colon needs its own case. npos + 1 wraps to 0, so the substr would
            // return the whole text, and "40" would pass as chunk 40 with status 0x40.
            const auto status = colon == std::string_view::npos
                                    ? std::nullopt
                                    : ParseStatusByte(value.substr(colon + 1));
            if (!chunk || !status) return Bad(name, value, "CHUNK:HEX, e.g. 40:04");
            // A single setting, not a list: a second --status-after-chunk replaces the first.
            o.statusAfterChunk = ChunkStatus{*chunk, *status};
            return true;
        }
        if (name == "status-on") {
            std::string_view left, right;
            SelectedStatus entry;
            if (!SplitAssignment(value, left, right)) return Bad(name, value, "SELECTOR=HEX");
            // Selector has already set an error that names the exact cause, so calling Bad here
            // would overwrite it with a vaguer one.
            if (!Selector(name, left, entry.selector)) return false;
            const auto status = ParseStatusByte(right);
            if (!status) return Bad(name, value, "SELECTOR=HEX, e.g. CFLER:1=02");
            entry.status = *status;
            // The entry is added only once both halves have parsed, so the list never holds a
            // selector with a default status.
            o.statusOn.push_back(std::move(entry));
            return true;
        }
        if (name == "cmder") return SelectorList(name, value, o.cmder);
        if (name == "cmdun") return SelectorList(name, value, o.cmdun);
        if (name == "drop") return SelectorList(name, value, o.drop);
        if (name == "corrupt") return SelectorList(name, value, o.corrupt);
        if (name == "hangup") return SelectorList(name, value, o.hangup);
        if (name == "hangup-at-chunk") {
            const auto chunk = ParseNumber(value, 1, UINT32_MAX);
            if (!chunk) return Bad(name, value, "a chunk number from 1");
            // Shorthand that joins the --hangup list: 40 here adds the same selector as "--hangup
            // CFLWR:40". Resent chunks count towards the number.
            o.hangup.push_back(FrameSelector{"CFLWR", *chunk, false});
            return true;
        }
        if (name == "delay") {
            const auto ms = ParseNumber(value, 0, kMaxDelayMs);
            if (!ms) return Bad(name, value, "milliseconds, 0 to 600000");
            o.delay = std::chrono::milliseconds(*ms);
            return true;
        }
        if (name == "delay-on") {
            std::string_view left, right;
            SelectedDelay entry;
            if (!SplitAssignment(value, left, right)) return Bad(name, value, "SELECTOR=MS");
            if (!Selector(name, left, entry.selector)) return false;
            const auto ms = ParseNumber(right, 0, kMaxDelayMs);
            if (!ms) return Bad(name, value, "SELECTOR=MS, MS from 0 to 600000");
            entry.delay = std::chrono::milliseconds(*ms);
            o.delayOn.push_back(std::move(entry));
            return true;
        }
        return Bad(name, value, "not handled");  // IsValueOption and Apply disagree
    }

    // Starts with the defaults of SimOptions; an option that is not given keeps its default.
    SimOptions options_;
    std::string error_;
    // The link name has a default, so its content cannot show whether --name or --com was given.
    // These flags record it for the check at the end of Run.
    bool haveName_{};
    bool haveCom_{};
};

}  // namespace

// Each call uses a fresh parser, so no options or errors carry over between calls. On failure the
// result has no options and the error text is filled; the program then prints it and exits with
// status 2.
OptionsResult ParseSimOptions(const std::vector<std::string>& args) {
    return Parser().Run(args);
}

// The HELP delimiter is needed because the text itself contains a parenthesis followed by a quote,
// as in "(COM<n>)", which would end a plain raw string. Being raw, it also prints backslash
// sequences such as \t as written. Defaults and limits are typed in by hand here, so they must be
// updated along with the parser and SimOptions.
std::string HelpText() {
    // clang-format off
    return R"HELP(Usage: pellion-radio-sim [OPTION]...
Plays the radio's side of the update protocol on a serial line, for tests and
demonstrations. It creates a pseudo-terminal and links it into the port
directory under a friendly name holding "(COM<n>)", so the updater lists it as
a port, or it serves a device given with --device.

When it listens it prints one line "ready <device path>" on standard output.
It runs until SIGINT, SIGTERM or SIGHUP (or a hang-up with --on-hangup exit), then
writes the flash file (--flash-out), removes its link and prints one line
  summary frames_received=N chunks_programmed=N first_address=HEX6 last_address=HEX6
(addresses of the lowest and highest programmed byte, or "none").
SIGUSR1 writes the flash file at once and prints "flash-out <file>" (and the
state file, with --state).

Identity:
  --version-text TEXT   version in the "#CVRDQ" reply (default 3.00.03)
  --model NAME          model name in the "#CMDND" reply (default TRB-42K)
  --id-code CODE        model code the ID confirm must carry; any other code is
                        answered with status 10 (ID error). Default: any code.
  --half-written-version KIND
                        what the radio answers to a version request once it
                        was erased and no finish (#CFLMC 02 or 03) came since,
                        as a radio whose update was cut short: version (its
                        version text, the default), silent (nothing at all),
                        no-reply (the acknowledgements, no #CVRDQ), empty (an
                        empty text), dashes ("------"), garbage (bytes that
                        are no text), loader ("BOOT LOADER")

Transport:
  --port-dir DIR        port directory (default $PELLION_PORT_DIR, else
                        $XDG_RUNTIME_DIR/pellion/ports, else /tmp/pellion-<uid>/ports)
  --name NAME           link name; must hold "(COM<n>)"
                        (default "TRB-42K Simulated Radio (COM200)")
  --com N               link name "TRB-42K Simulated Radio (COM<N>)"
  --device PATH         serve this device (a serial port, one end of a socat
                        pair) instead of a new pseudo-terminal; no link is made
  --baud RATE           pace the line both ways to RATE bits per second, 10
                        bits per byte: the host's bytes are taken off the line
                        no faster than that (the rest wait in the line), and
                        answers go out no faster (default 0: as fast as the
                        line goes)
  --usb-latency MS      hand answers to the host only at the ticks of a
                        timer running every MS milliseconds, as a USB-serial
                        adapter with that latency timer does (default 0: at
                        once)
  --on-hangup exit|reopen
                        after a hang-up: exit (default), or open a new line
                        under the same link name and print "ready" again

Output:
  --flash-out FILE      write the 16 MiB flash to FILE at exit and on SIGUSR1
  --flash-range         write only the programmed range (empty if none)
  --state FILE          the radio's state across runs: loaded at start when
                        FILE exists (the flash, and whether it was erased with
                        no finish since), written at exit and on SIGUSR1
  --log FILE            one line per event, no time stamps:
                          RX <frame>   a frame received
                          TX <frame>   a frame sent
                          DROP <frame> an answer withheld by --drop
                          NOTE <text>  why a frame was refused, a fault applied
                        Frames are escaped: \t \r \n \\ and \xHH for other bytes.

Normal answers (every reply frame with a correct checksum):
  #CFLSL -> #CMDOK             #CVRRQ -> #CMDOK #CVRDQ #CMDOK
  #CMDSY -> #CMDOK             #CMDNR -> #CMDND #CMDOK
  #CFLID -> #CMDND #CMDOK #CFLSD #CFLSD
  #CFLMC 01 -> #CMDOK #CFLSD (write mode on); 02, 03 -> #CMDOK (write mode off)
  #CFLER -> #CMDOK #CFLSD (erases the flash; write mode only)
  #CFLCB -> #CFLSD #CMDOK (status 01 unless the flash is blank)
  #CFLSR -> #CFLSD #CMDOK
  #CFLWR ADDR6 COUNT DATA -> #CMDOK #CFLSD (write mode, after an erase; status 04
         when bits could not be programmed, 20 when past the end of the flash)
  A frame with a bad checksum or layout, or a command out of its mode, gets
  #CMDER; an unknown command gets #CMDUN; #CMDOK and other answers from the
  host get nothing.

Misbehaviour. SEL chooses frames by command:
  CFLWR            every frame with that command
  CFLWR:5          the 5th frame with that command (resends count), once
  CFLWR:5:always   the 5th and every later identical frame (its resends)
Options marked + may be given more than once.
  --busy N[:FROM]         answer status 01 (busy) to N status reads, from the
                          FROM-th read on (default 1)
  --status-after-id HEX   status in the ID confirm's #CFLSD replies
  --status-after-chunk N:HEX
                          status HEX in every #CFLSD from the N-th #CFLWR on,
                          until the next erase
  --status-on SEL=HEX   + status HEX in the #CFLSD replies to SEL
  --cmder SEL           + answer SEL with #CMDER instead (nothing is done)
  --cmdun SEL           + answer SEL with #CMDUN instead (nothing is done)
  --drop SEL            + act on SEL but send no answer
  --corrupt SEL         + wrong checksum in the first checksummed reply to SEL
  --hangup SEL          + close the line when SEL arrives, without answering
  --hangup-at-chunk N     the same as --hangup CFLWR:N
  --delay MS              wait MS milliseconds before every answer
  --delay-on SEL=MS     + wait MS milliseconds before the answer to SEL

Exit status: 0 after a signal or a hang-up, 1 when the line cannot be opened
or a file cannot be written, 2 for a bad option.
)HELP";
    // clang-format on
}

}  // namespace pellion::sim

#include "app/front_end_options.h"

#include <charconv>
#include <string_view>

#include "block/config_block.h"
#include "block/text_slot.h"
#include "serial/port_naming.h"

#ifndef PELLION_VERSION
#define PELLION_VERSION "0.0.0"
#endif

namespace pellion {
namespace {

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

}  // namespace

FrontEndOptions ParseFrontEndOptions(int argc, char** argv) {
    FrontEndOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view piece(argv[i]);
        if (piece.substr(0, 2) != "--") continue;  // '/' options and others are not ours
        if (piece == "--console") {
            options.console = true;
        } else if (piece == "--help") {
            options.help = true;
        } else if (piece == "--version") {
            options.version = true;
        } else if (piece == "--info") {
            // Handled before the front end starts; nothing to do here.
        } else if (piece.substr(0, 7) == "--port=") {
            options.port = ParsePortNumber(piece.substr(7));
            if (!options.port && options.error.empty())
                options.error = "invalid port in \"" + std::string(piece) +
                                "\" (expected --port=<number> or --port=COM<number>)";
        } else if (options.error.empty()) {
            options.error = "unknown option \"" + std::string(piece) + "\"";
        }
    }
    return options;
}

std::string VersionText() {
    return std::string("pellion ") + PELLION_VERSION + "\n" +
           std::string(SlotText(ConfigBlock.UpdateVersionLabel)) + " (" +
           std::string(SlotText(ConfigBlock.ModelName)) + ")\n";
}

std::string UsageText() {
    std::string text = R"usage(Usage: pellion [--console] [--port=<n>] [/<option><argument> ...]
       pellion --info [/<option><argument> ...]
       pellion --help | --version

Updates the firmware of a marine radio over a serial line: lists the serial
ports, reads the radio's version, and on Start writes the firmware this copy
carries (or the S-record file given with /f) into the radio's flash.

Front end:
  --console      no window: status lines on standard output, a progress bar,
                 message boxes printed and acknowledged; Version is pressed on
                 the preselected port (serial mode) and Start once ready
  --port=<n>     preselect port COM<n> (also --port=COM<n>)
  --info         print what this copy carries (settings, flash range, mode
                 flags, image blocks and the CRC-32 of the bytes an update
                 writes) after the '/' options have acted, and end
  --help         this text
  --version      program version and update version

Options, one blank-separated piece each (an argument holds no blank):
  /c<text>   match version, shown in the log only          (up to 15 characters)
  /d<text>   USB driver-name pattern, searched case-sensitively in the
             port names in USB mode                          (up to 59)
  /e<text>   model code sent in the ID confirm               (up to 21)
  /f<file>   import a Motorola S-record file (S3 records) as the firmware
  /m<text>   model name                                      (up to 21)
  /n<text>   protected version, shown in the log only        (up to 15)
  /r<text>   update version                                  (up to 15)
  /s<flags>  mode flags, one character per position; a character above 'X'
             (such as 'Z' or any lower-case letter) keeps that position:
               0    connection: 1 USB (automatic), anything else serial
               1-2  unit code; X in position 1 for none
               3    log: 0 off, 1 standard error, 2 file PellionHHMM.txt
               4    1: read the flash status after every chunk
               5    1: no version check (Version goes straight to ready)
               6    write-mode answer: 0 acknowledgement and status, else
                    acknowledgement only
               7    command sequence: 0 normal, else for an AIS unit
  /t<text>   window title                                    (up to 50)
  /u<text>   line settings rate:bits:parity:stop:rts, e.g. 115200:8:N:1:D
  /x<hex>    flash start address (inclusive)
  /y<hex>    flash end address (exclusive)

Ports are numbered COM<n>: /dev/ttyS<k> is COM<k+1>, /dev/ttyUSB<k> COM<k+33>,
/dev/ttyACM<k> COM<k+65>. Every link in the port directory ($PELLION_PORT_DIR,
by default $XDG_RUNTIME_DIR/pellion/ports) whose name holds "(COM<n>)" is a
port too.

Exit codes: 0 after a normal end, 2 when the line settings are invalid, no
port is found or the automatic connection fails; with --console 1 for any
other failure.
)usage";
    text += "\nThis copy: ";
    text += SlotText(ConfigBlock.UpdateVersionLabel);
    text += ", mode flags ";
    text += SlotText(ConfigBlock.ModeFlags).substr(0, 8);
    text += ", line settings ";
    text += SlotText(ConfigBlock.LineSettingsText);
    text += "\n";
    return text;
}

}  // namespace pellion

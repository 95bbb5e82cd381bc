#include "app/station_front_end.h"

#include <cstdio>
#include <vector>

#include "app/own_program.h"
#include "app/port_listing.h"
#include "block/config_block.h"
#include "block/mode_flags.h"
#include "block/text_slot.h"
#include "config/startup_config.h"
#include "dialog/exit_codes.h"
#include "log/log_clock.h"
#include "log/log_print.h"
#include "log/message_box.h"
#include "serial/line_settings.h"
#include "serial/port_table.h"
#include "station/radio_choice.h"
#include "station/station_runner.h"
#include "views/terminal.h"

namespace pellion {
namespace {

// The station keeps a log per radio unless the settings turn the log off: a
// batch is what production traces back. Level 1 (standard error) goes to the
// file too, since the radios' lines would mix on one stream.
constexpr ConfigOption kStationLogDefault{'s', "YYY2"};

}  // namespace

int RunStationFrontEnd(const FrontEndOptions& options) {
    // The line settings' refusal is the one box the station itself can meet.
    SetMessageBoxHandler([](const std::string& text, BoxIcon, const std::string&) {
        std::fprintf(stderr, "pellion: %s\n", text.c_str());
    });
    // The settings as the updaters will apply them. The image is theirs to
    // import (and to report): the station itself writes nothing to a radio.
    std::vector<ConfigOption> settings = {kStationLogDefault};
    for (const ConfigOption& option : options.config) {
        if (option.letter != 'f') settings.push_back(option);
    }
    ApplyFlashRangeTexts();
    PrintOptionWarnings(ApplyOptions(settings), stderr);
    const bool logOn = static_cast<signed char>(ConfigBlock.ModeFlags[kLogLevel]) >= '1';
    SetLogLevel('0');  // the station's own process writes no log
    // Refused here once, not by every radio's update.
    if (const std::string refusal = RecoverOptionRefusal(options); !refusal.empty()) {
        std::fprintf(stderr, "pellion: %s\n", refusal.c_str());
        return kExitUsage;
    }

    LineSettings line;
    if (!ParseLineSettings(SlotText(ConfigBlock.LineSettingsText), line)) return kStationNotStarted;

    const std::string pattern(SlotText(ConfigBlock.UsbDriverPattern));
    std::vector<StationRadio> listed;
    for (const ListedPort& port : BuildPortListing(EnumeratePorts(), pattern).ports)
        listed.push_back({port.number, port.friendlyName});
    const RadioChoice choice =
        ChooseRadios(listed, ModeFlagIs(kConnectionKind, '1'), pattern, options.ports);
    if (!choice.error.empty()) {
        std::fprintf(stderr, "pellion: no radio to update: %s\n", choice.error.c_str());
        return kStationNotStarted;
    }

    StationPlan plan;
    plan.program = OwnProgram();
    if (plan.program.empty()) {
        std::fputs("pellion: cannot find this program's own file to run per radio\n", stderr);
        return kStationFailed;
    }
    plan.childArgs = options.passOn;
    plan.childArgs.push_back(logOn ? "--log=1" : "--log=0");
    plan.radios = choice.radios;
    plan.retries = options.retries;
    plan.logOn = logOn;
    const LocalTime now = ReadLocalTime();
    char hhmm[8];
    std::snprintf(hhmm, sizeof hhmm, "%02d%02d", now.hour, now.minute);
    plan.logTime = hhmm;
    plan.reportPath = options.reportPath;
    plan.programName = ProgramAndVersion();
    plan.out = stdout;
    plan.terminal = IsTerminal(stdout) && TakeCursorMoves(stdout);
    plan.err = stderr;
    return RunStation(plan);
}

}  // namespace pellion

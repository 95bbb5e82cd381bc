/*
 * Turns the ConfigBlock's texts and mode flags, with the separately held FlashStartValue, into log
 * lines. Texts are printed from terminated copies made by Field, flags as single characters read
 * by Flag. Nothing is changed here, so the lines show what the block holds at the moment of the
 * call.
 */
#include "config/settings_summary.h"

#include <string>

#include "block/config_block.h"
#include "block/mode_flags.h"
#include "block/text_slot.h"
#include "log/log_print.h"

namespace pellion {
namespace {

// A slot's text as a terminated string even when the packaging tool filled
// the slot to its last byte, so that %s never reads into the next field.
template <std::size_t N>
std::string Field(const char (&slot)[N]) {
    return std::string(SlotText(slot));
}

char Flag(std::size_t position) {
    return ConfigBlock.ModeFlags[position];
}

}  // namespace

void LogSettingsSummary() {
    const std::string modelName = Field(ConfigBlock.ModelName);
    // The temporary string from Field lives until the whole call ends, so its c_str() stays valid
    // while LogPrint runs.
    LogPrint("%s(%s) Start. \n", modelName.c_str(), Field(ConfigBlock.UpdateVersionLabel).c_str());
    LogPrint("Model:%s , Code:%s , UART:%s\n", modelName.c_str(),
             Field(ConfigBlock.ModelCode).c_str(), Field(ConfigBlock.LineSettingsText).c_str());
    if (Flag(kConnectionKind) == '1') {
        LogPrint("USB Connection. Driver:%s\n", Field(ConfigBlock.UsbDriverPattern).c_str());
    } else {
        LogPrint("Serial port connection.\n");
    }
    // A leading '-' marks the version as not set, whatever follows it.
    LogPrint("Protected Version : %s\n", ConfigBlock.ProtectedVersion[0] == '-'
                                             ? " Not determine"
                                             : Field(ConfigBlock.ProtectedVersion).c_str());
    LogPrint("Match Version : %s\n", Field(ConfigBlock.MatchVersion).c_str());
    if (Flag(kUnitCode) == 'X') {
        LogPrint("UNIT confirme : SKIP\n");
    } else {
        // The code is two neighbouring positions, printed one by one because the flags carry no
        // terminator.
        LogPrint("UNIT confirme code : %c%c\n", Flag(kUnitCode), Flag(kUnitCode + 1));
    }
    LogPrint("Flash Address : %X - %X\n", FlashStartValue, ConfigBlock.FlashEndValue);
    // Only '1' gives USE here; the next three lines test for '0' instead, so an unexpected
    // character selects their second text.
    LogPrint("Write Status check : %s\n", Flag(kWriteStatusCheck) == '1' ? "USE" : "SKIP");
    LogPrint("Version check : %s\n", Flag(kVersionCheck) == '0' ? "USE" : "SKIP");
    LogPrint("CFLMC Response : %s\n", Flag(kWriteModeResponse) == '0' ? "OK & CFLSD" : "OK Only");
    LogPrint("Command Sequence : %s\n", Flag(kCommandSequence) == '0' ? "Normal" : "for AIS Unit");
}

}  // namespace pellion

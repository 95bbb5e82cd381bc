/*
 * Judges the flash status the radio reports, whether a command's own answer carried it or a
 * separate request fetched it. CommandStatusPasses looks at the status held by the dialog and
 * falls back on ReadFlashStatus when none came. That held status is shared state: unless it is
 * kNoFlashStatus when a command goes out, an older value could be judged as the new answer.
 * FlashErrorText supplies the wording for both the log and the status line.
 */
#include "procedures/flash_status.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "log/log_print.h"
#include "wire/messages.h"

namespace pellion {

namespace {

// The index is the bit number, so the order matters: entry 2 belongs to bit 2, value 04.
constexpr std::array<std::string_view, 8> kErrorBitTexts{
    " 01*Blank Error", " 02*Erase Error", " 04*Program Error", " 08*Read Error",
    " 10*ID Error",    " 20*Area Error",  " 40*Unknown",       " 80*BUSY/Idol",
};

}  // namespace

std::string FlashErrorText(std::uint32_t status) {
    std::string text;
    for (std::size_t bit = 0; bit < kErrorBitTexts.size(); ++bit) {
        // Status 05 sets bits 0 and 2 and gives " 01*Blank Error 04*Program Error"; status 0 gives
        // an empty text.
        if (status & (1u << bit)) text += kErrorBitTexts[bit];
    }
    return text;
}

void ReportNoFlashStatus(ProcedureHost& dialog) {
    dialog.SetStatusText(kNoFlashStatusText);
    LogPrint("%s\n", kNoFlashStatusText);
}

std::string FlashErrorStatusText(std::uint32_t status, const char* where) {
    char text[256];
    std::snprintf(text, sizeof text, "The radio reported flash error %02X (%s) %s.", status & 0xFFu,
                  FlashErrorText(status).c_str(), where);
    return text;
}

bool CommandStatusPasses(ProcedureHost& dialog, const AnsweredStatus& check) {
    const int s = dialog.FlashStatus();
    if (s == kFlashReady) return true;
    if (s == kNoFlashStatus) {
        // Passed by its first answer alone, its status spoilt on the line or
        // never sent: the status is asked for, as the Part asks after the
        // blank check, and only a ready flash passes.
        if (check.readFollows) {
            LogPrint("No flash status came %s: the status read decides.\n", check.where);
            return true;
        }
        LogPrint("No flash status came %s: reading it.\n", check.where);
        // ReadFlashStatus returns 1 on ready alone, so busyPasses has no say on this path.
        if (!ReadFlashStatus(dialog, check.progress)) return false;
        dialog.SendAck();
        return true;
    }
    // Busy has the value 1, which is also bit 0. When busyPasses is false it falls through and is
    // reported as 01*Blank Error.
    if (s == kFlashBusy && check.busyPasses) {
        LogPrint("Flash is Busy %s.\n", check.where);
        return true;
    }
    const auto status = static_cast<std::uint32_t>(s);
    ReportFlashError(status);
    const std::string text = FlashErrorStatusText(status, check.where);
    dialog.SetStatusText(text);
    LogPrint("%s\n", text.c_str());
    return false;
}

void ReportFlashError(std::uint32_t status) {
    LogPrint("Flash Error detect : %02X. %s\n", status, FlashErrorText(status).c_str());
}

int ReadFlashStatus(ProcedureHost& dialog, int progress) {
    for (int r = 0; r < kStatusAttempts; ++r) {
        // Cleared before each request, because SendCommand can succeed without a status; a ready
        // left from earlier would otherwise pass as this answer.
        dialog.SetFlashStatus(kNoFlashStatus);
        if (!dialog.SendCommand(kStatusRead.c_str(), kAwaitStatusAndAck.c_str(), progress,
                                dialog.timing().statusTimeout)) {
            return 0;
        }
        const int s = dialog.FlashStatus();
        if (s == kFlashReady) return 1;
        if (s == kNoFlashStatus) {
            // Nothing to wait out and no bits to name: asking again would
            // only hide that the radio does not answer as it should.
            ReportNoFlashStatus(dialog);
            return 0;
        }
        if (s == kFlashBusy) {
            if (r < kStatusAttempts - 1) {
                LogPrint("Flash is Busy and Retry.\n");
                dialog.Pause(dialog.timing().busyPause);
            }
        } else {
            ReportFlashError(static_cast<std::uint32_t>(s));
            dialog.Pause(dialog.timing().busyPause);
            // With the loop's own step this counts twice: an error on the first request takes r
            // from 0 to 2 and leaves one more request, an error on the second ends the loop.
            ++r;
        }
    }
    LogPrint("Flash Busy time over.\n");
    return 0;
}

}  // namespace pellion

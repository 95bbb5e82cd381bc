// Reading the radio's flash status and putting its error bits into words.
#pragma once

#include <cstdint>
#include <string>

#include "procedures/procedure_host.h"

namespace pellion {

inline constexpr int kFlashReady = 0;
inline constexpr int kFlashBusy = 1;
inline constexpr int kStatusAttempts = 3;

inline constexpr const char* kNoFlashStatusText = "No flash status came from the radio.";

// Asks for the status until the flash is ready, at most three requests; a
// busy answer waits busyPause, an error status is reported, waits busyPause
// and uses up two attempts. 1 when the flash reported ready, else 0; also 0,
// at once, when a request succeeded without bringing a status.
int ReadFlashStatus(ProcedureHost& dialog, int progress);

// An exchange that succeeded without a status reply: says so in the status
// line and the log (there are no bits to report).
void ReportNoFlashStatus(ProcedureHost& dialog);

// How the status a command's own answer carried is judged.
struct AnsweredStatus {
    const char* where;  // the command for the user: "on the erase", "at 000100"
    bool busyPasses;    // busy passes (logged): the status read that follows, if any, decides
    bool readFollows;   // a status read follows anyway: a missing status is left to it
    int progress;       // for a status read that stands in for a missing status
};

// The status a command's own answer carried (write mode, the erase, the blank
// check, a chunk), read once the command succeeded: true when the procedure
// may go on. Ready passes, busy as `check` says; any other status is
// reported in the log and, in words, in the status line, and fails. When no
// status came (the command passed by its first answer alone) a status read
// stands in for it, and followed by its acknowledgement passes only on ready.
bool CommandStatusPasses(ProcedureHost& dialog, const AnsweredStatus& check);

// The status line for a status with error bits: "The radio reported flash
// error 04 ( 04*Program Error) at 000100."
std::string FlashErrorStatusText(std::uint32_t status, const char* where);

// The bit texts of the low eight bits, in bit order, each with its blank.
std::string FlashErrorText(std::uint32_t status);
// Logs "Flash Error detect : %02X. %s\n".
void ReportFlashError(std::uint32_t status);

}  // namespace pellion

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

// The bit texts of the low eight bits, in bit order, each with its blank.
std::string FlashErrorText(std::uint32_t status);
// Logs "Flash Error detect : %02X. %s\n".
void ReportFlashError(std::uint32_t status);

}  // namespace pellion

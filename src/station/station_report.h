// The --report file: a JSON record of a station run for production
// traceability (docs/station.md holds the schema). Written at the start, as
// each radio ends and at the end, each time whole, so the file on disk is
// always a complete document of what is known.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "station/radio_row.h"

namespace pellion {

struct StationRun {
    using SystemTime = std::chrono::system_clock::time_point;
    std::string program;  // "pellion 1.0.0"
    SystemTime started;
    std::optional<SystemTime> ended;
    int retries = 0;
    std::optional<int> exitCode;  // once ended
};

// Local time with its offset from UTC, to the second: "2025-03-07T14:05:09+01:00".
std::string IsoTime(std::chrono::system_clock::time_point time);

std::string StationReportJson(const StationRun& run, const std::vector<RadioRow>& rows);

// Replaces `path` with `text` as a whole (a file beside it, then renamed), so a
// reader never sees half a report. False with the reason in `error`.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace pellion

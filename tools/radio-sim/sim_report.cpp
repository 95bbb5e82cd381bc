/*
 * Joins two run counters and the ends of the programmed flash range into one line of key=value
 * text.
 */
#include "sim_report.h"

#include <cstdio>

namespace pellion::sim {

std::string FormatSummary(const SimStats& stats, const FlashModel& flash) {
    // Pads to six uppercase hex digits, so 0x1F00 becomes "001F00".
    auto address = [](std::uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
        return std::string(text);
    };
    // Empty when nothing is programmed; both addresses then read "none".
    const auto range = flash.ProgrammedRange();
    return "summary frames_received=" + std::to_string(stats.framesReceived) +
           " chunks_programmed=" + std::to_string(stats.chunksProgrammed) +
           " first_address=" + (range ? address(range->first) : "none") +
           " last_address=" + (range ? address(range->last) : "none");
}

}  // namespace pellion::sim

// Texts the simulated radio prints for the scripts that drive it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "flash_model.h"
#include "radio_simulator.h"

namespace pellion::sim {

// "summary frames_received=N chunks_programmed=N first_address=HEX6 last_address=HEX6",
// the addresses those of the lowest and highest programmed byte, or "none".
std::string FormatSummary(const SimStats& stats, const FlashModel& flash);

// Time a byte count takes on a line of this rate at 10 bits per byte
// (start, eight data bits, stop); zero when the rate is 0 (unpaced).
constexpr std::chrono::nanoseconds WireTime(std::size_t bytes, std::uint32_t baudRate) {
    if (baudRate == 0) return {};
    constexpr std::uint64_t kBitsPerByte = 10;
    constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
    return std::chrono::nanoseconds(bytes * kBitsPerByte * kNanosecondsPerSecond / baudRate);
}

}  // namespace pellion::sim

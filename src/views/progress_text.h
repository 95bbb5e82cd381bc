// How the views put a ProgressNote into words: the window's bar text and the
// console's progress line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "dialog/progress_note.h"

namespace pellion {

// "0:07", "3:07", "1:02:03".
std::string DurationText(std::chrono::seconds duration);
// "512 B", "43.5 KiB", "2.00 MiB".
std::string ByteCountText(std::uint64_t bytes);

// What the window's bar shows after its percentage: the time left once it is
// known, or the resend while one waits; "" for nothing. " · 3:07 left",
// " · #CFLWR send 2 of 3".
std::string BarSuffix(const ProgressNote& note);

// The console's progress text: the percentage, then while a write runs the
// bytes written of the total, the rate and the time left as each is known.
// "42%", "42%  43.0 KiB of 96.0 KiB  11.3 KiB/s  0:05 left".
std::string ConsoleProgressText(const ProgressNote& note);

// The console's line for a resend: "#CFLWR send 2 of 3".
std::string ResendText(const ProgressNote& note);

}  // namespace pellion

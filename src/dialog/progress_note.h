// What the progress bar's own text and the console's bar say besides the
// position: how much of the image is written, how fast, how long it will
// still take, and whether the command on the line is being sent again.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pellion {

struct ProgressNote {
    int percent = 0;               // of the bar's range, 0..100
    std::uint64_t bytesDone = 0;   // image bytes handled so far, while a write runs
    std::uint64_t bytesTotal = 0;  // 0 while no write runs: only the percentage counts
    double bytesPerSecond = 0;     // 0 until measured
    std::optional<std::chrono::seconds> timeLeft = {};  // once a few chunks have gone
    int send = 0;              // 2 or 3 while a command waits on its resend; 0 otherwise
    int sendsAllowed = 0;      // the most sends a command gets
    std::string command = {};  // the FrameTag of the command being resent
    friend bool operator==(const ProgressNote&, const ProgressNote&) = default;
};

}  // namespace pellion

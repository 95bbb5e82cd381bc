/*
 * Turns durations, byte counts and a ProgressNote into the short texts the views show. BarSuffix
 * and ConsoleProgressText assemble their lines from DurationText and ByteCountText, and BarSuffix
 * takes its resend wording from ResendText. The functions keep no state, so they may be called in
 * any order.
 */
#include "views/progress_text.h"

#include <cstdio>

namespace pellion {

std::string DurationText(std::chrono::seconds duration) {
    // A negative duration counts as zero and shows as 0:00.
    const long long total = duration.count() < 0 ? 0 : duration.count();
    const long long hours = total / 3600;
    // Minutes left over after the full hours: 3723 s gives 62 % 60 = 2, hence 1:02:03.
    const long long minutes = total / 60 % 60;
    const long long seconds = total % 60;
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
    }
    return text;
}

std::string ByteCountText(std::uint64_t bytes) {
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = 1024.0 * 1024.0;
    char text[48];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    } else if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / kKiB);
    } else {
        std::snprintf(text, sizeof text, "%.2f MiB", static_cast<double>(bytes) / kMiB);
    }
    return text;
}

std::string ResendText(const ProgressNote& note) {
    return note.command + " send " + std::to_string(note.send) + " of " +
           std::to_string(note.sendsAllowed);
}

std::string BarSuffix(const ProgressNote& note) {
    // A resend matters more than an estimate it is about to spoil.
    if (note.send > 1) return " \u00b7 " + ResendText(note);
    if (note.timeLeft) return " \u00b7 " + DurationText(*note.timeLeft) + " left";
    return {};
}

std::string ConsoleProgressText(const ProgressNote& note) {
    std::string text = std::to_string(note.percent) + "%";
    // Without a total there is no amount to show progress against, so the line ends at the
    // percentage even if a rate or a time is set.
    if (note.bytesTotal == 0) return text;
    text += "  " + ByteCountText(note.bytesDone) + " of " + ByteCountText(note.bytesTotal);
    if (note.bytesPerSecond > 0)
        text += "  " + ByteCountText(static_cast<std::uint64_t>(note.bytesPerSecond)) + "/s";
    if (note.timeLeft) text += "  " + DurationText(*note.timeLeft) + " left";
    return text;
}

}  // namespace pellion

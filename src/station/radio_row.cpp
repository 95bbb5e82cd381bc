#include "station/radio_row.h"

#include <charconv>

#include "procedures/write_procedure.h"
#include "protocol/reply_parsers.h"
#include "station/signal_name.h"

namespace pellion {
namespace {

std::optional<long long> Number(const std::string& text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

constexpr long long kMaxPercent = 100;

}  // namespace

void RadioRow::BeginTry(SystemTime now) {
    ++tries;
    if (!started) started = now;
    earlierTryLeftItErased = earlierTryLeftItErased || mustRewrite;
    phase = Phase::Waiting;
    percent = 0;
    bytesPerSecond = 0;
    timeLeft.reset();
    status.clear();
    errorBox.clear();
    mustRewrite = false;
}

bool RadioRow::Apply(const StationEvent& event) {
    const std::vector<std::string>& f = event.fields;
    switch (event.kind) {
        case EventKind::Image:
            imageCrc = f[0];
            return true;
        case EventKind::Version:
            // The version before the update: a later try reads the same radio,
            // possibly with a half-written firmware.
            if (versionBefore.empty() && f[0] != kNoVersionText) versionBefore = f[0];
            return true;
        case EventKind::Phase: {
            const auto next = PhaseFromName(f[0]);
            if (!next) return false;
            phase = *next;
            return true;
        }
        case EventKind::Progress: {
            const auto shown = Number(f[0]);
            const auto rate = Number(f[1]);
            const auto left = f[2] == "-" ? std::optional<long long>(-1) : Number(f[2]);
            if (!shown || *shown > kMaxPercent || !rate || !left) return false;
            percent = static_cast<int>(*shown);
            bytesPerSecond = *rate;
            timeLeft.reset();
            if (*left >= 0) timeLeft = std::chrono::seconds(*left);
            return true;
        }
        case EventKind::Resend:
            return true;
        case EventKind::Status:
            status = f[0];
            return true;
        case EventKind::Note:
            if (SaysMustRewrite(f[0])) mustRewrite = true;
            return true;
        case EventKind::Box:
            // Any box but an information one stops the console run: its text says why.
            if (f[0] != "info") errorBox = f[1];
            return true;
    }
    return false;
}

TryEnd RadioRow::EndTry(const ChildEnd& end, bool stopping) {
    // A crash, or the station's kill, after Start may have left the flash
    // half-written: the radio must be written again.
    if ((end.killed || end.signaled) && phase >= Phase::Erase) mustRewrite = true;
    if (end.killed) return {Outcome::Interrupted, kInterruptedText};
    if (!end.signaled && end.code == 0) return {Outcome::Completed, kCompletedText};
    // Stopped by the station before its write began (even before it could
    // take the stop in hand), and not for a reason of its own.
    if (stopping && phase < Phase::Erase && errorBox.empty())
        return {Outcome::Interrupted, kInterruptedText};
    if (end.signaled) {
        const std::string name = SignalName(end.code);
        return {Outcome::Failed, "the updater ended by signal " + std::to_string(end.code) +
                                     (name.empty() ? std::string() : " (" + name + ")")};
    }
    if (!errorBox.empty()) return {Outcome::Failed, errorBox};
    if (!status.empty()) return {Outcome::Failed, status};
    return {Outcome::Failed, "the updater ended with exit code " + std::to_string(end.code)};
}

bool RadioRow::RetryDue(const TryEnd& last, int retries) const {
    return last.outcome == Outcome::Failed && mustRewrite && tries <= retries;
}

void RadioRow::Finish(const TryEnd& last, SystemTime now) {
    outcome = last.outcome;
    result = last.result;
    ended = now;
}

}  // namespace pellion

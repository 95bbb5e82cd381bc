#include "station/station_runner.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "block/printable_text.h"
#include "log/log_clock.h"
#include "log/log_format.h"
#include "log/output_file.h"
#include "station/child_process.h"
#include "station/radio_row.h"
#include "station/station_event.h"
#include "station/station_report.h"
#include "station/station_text.h"
#include "station/station_wait.h"
#include "views/terminal.h"

namespace pellion {
namespace {

using SteadyClock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;
using namespace std::chrono_literals;

// A child that has closed its events is gone or about to be: it is looked
// for this often until it can be reaped. Otherwise the loop sleeps until an
// event, a signal or the next redraw.
constexpr auto kReapInterval = 10ms;
constexpr auto kRedrawInterval = 200ms;    // the live table at most this often
constexpr std::size_t kDefaultWidth = 80;  // columns, when the terminal does not say

// One radio and the try that runs for it.
struct Slot {
    RadioRow row;
    std::unique_ptr<ChildProcess> child;
    std::string pending;    // bytes of a line not yet ended
    bool overlong = false;  // the line being read is too long: skipped to its end
    int shownPercent = -1;  // the percentage the last event line gave
};

// A line never wraps, so the table can be redrawn in place.
std::string Fit(const std::string& line, std::size_t width) {
    return CutToWidth(line, width, "");
}

std::size_t TerminalWidth(std::FILE* out) {
    const std::size_t columns = TerminalColumns(out);
    return columns > 0 ? columns : kDefaultWidth;
}

class Runner {
  public:
    explicit Runner(const StationPlan& plan) : plan_(plan) {
        run_.program = plan.programName;
        run_.started = SystemClock::now();
        run_.retries = plan.retries;
        for (const StationRadio& radio : plan.radios) {
            Slot slot;
            slot.row.port = radio.port;
            slot.row.name = PrintableText(radio.name);
            if (plan.logOn) slot.row.logFile = StationLogName(radio.port, plan.logTime);
            slots_.push_back(std::move(slot));
        }
    }

    int Run() {
        if (plan_.reportPath && !WriteReport()) {
            std::fprintf(plan_.err, "pellion: --report: cannot write %s\n", reportError_.c_str());
            return kStationNotStarted;
        }
        StopRequests stops;
        std::string ports;
        for (const Slot& slot : slots_) ports += " " + ComName(slot.row.port);
        Say("station: " + std::to_string(slots_.size()) +
            (slots_.size() == 1 ? " radio:" : " radios:") + ports);
        for (Slot& slot : slots_) StartTry(slot);
        Draw(true);
        while (std::any_of(slots_.begin(), slots_.end(),
                           [](const Slot& slot) { return slot.row.running(); })) {
            Wait(stops);
            Draw(false);
        }
        return Finish();
    }

  private:
    void Wait(StopRequests& stops) {
        std::vector<ChildProcess*> readers;
        for (Slot& slot : slots_) {
            if (slot.child && slot.child->eventsOpen()) readers.push_back(slot.child.get());
        }
        WaitForActivity(readers, stops, WaitLimit());
        OnStops(stops.Drain());
        // A child with nothing new reads nothing and keeps its events open.
        for (Slot& slot : slots_) {
            if (slot.child && slot.child->eventsOpen()) ReadEvents(slot);
        }
        for (Slot& slot : slots_) {
            if (!slot.child) continue;
            if (const auto end = slot.child->TryReap()) {
                // What it said before it went is still in the pipe.
                ReadEvents(slot);
                OnChildEnd(slot, *end);
            }
        }
    }

    // Negative: until something happens.
    std::chrono::milliseconds WaitLimit() const {
        std::chrono::milliseconds limit{-1};
        for (const Slot& slot : slots_) {
            if (slot.child && !slot.child->eventsOpen()) limit = kReapInterval;
        }
        if (plan_.terminal && dirty_) {
            const auto due = drawnAt_ + kRedrawInterval - SteadyClock::now();
            const auto redraw = std::max(std::chrono::milliseconds(0),
                                         std::chrono::ceil<std::chrono::milliseconds>(due));
            limit = limit.count() < 0 ? redraw : std::min(limit, redraw);
        }
        return limit;
    }

    void ReadEvents(Slot& slot) {
        std::string bytes;
        slot.child->ReadEvents(bytes);
        for (const char c : bytes) {
            if (c != '\n') {
                if (slot.pending.size() < kMaxEventLine) {
                    slot.pending += c;
                } else {
                    slot.overlong = true;
                }
                continue;
            }
            if (!slot.overlong) OnEventLine(slot, slot.pending);
            slot.pending.clear();
            slot.overlong = false;
        }
    }

    void OnEventLine(Slot& slot, std::string_view line) {
        const auto event = DecodeEvent(line);
        if (!event || !slot.row.Apply(*event)) return;
        dirty_ = true;
        const std::string text = EventLine(slot.row, *event, slot.shownPercent);
        if (event->kind == EventKind::Progress && !text.empty())
            slot.shownPercent = slot.row.percent;
        if (!text.empty()) Say(text);
    }

    void StartTry(Slot& slot) {
        RadioRow& row = slot.row;
        row.BeginTry(SystemClock::now());
        slot.pending.clear();
        slot.overlong = false;
        slot.shownPercent = -1;
        dirty_ = true;
        Say(TryLine(row, plan_.retries));

        ChildLaunch launch;
        launch.program = plan_.program;
        launch.args = {"--console", "--port=" + std::to_string(row.port)};
        launch.args.insert(launch.args.end(), plan_.childArgs.begin(), plan_.childArgs.end());
        UniqueFd logFd;
        if (!row.logFile.empty()) {
            // Every try into one file, each after a line of its own: a retry
            // never replaces what the first try logged. Never through a link
            // or into a pipe planted under the name.
            std::string why;
            logFd = OpenOutputFile(row.logFile, OutputMode::Append, why, 0644);
            if (logFd) {
                char stamp[kLogStampLength + 1] = {};
                FormatLogStamp(stamp, ReadLocalTime());
                const std::string line = std::string(stamp) + "-- Station: " + ComName(row.port) +
                                         ", try " + std::to_string(row.tries) + " --\n";
                [[maybe_unused]] const ssize_t written =
                    ::write(logFd.get(), line.data(), line.size());
            } else {
                Say(ComName(row.port) + " note cannot write its log " + row.logFile + " (" + why +
                    ")");
                row.logFile.clear();
            }
        }
        launch.stderrFd = logFd.get();
        std::string error;
        slot.child = ChildProcess::Start(launch, error);
        logFd.reset();
        if (!slot.child) EndRow(slot, {Outcome::Failed, "cannot start the updater: " + error});
    }

    void OnChildEnd(Slot& slot, const ChildEnd& end) {
        const bool stopping = stop_ != StationStop::None;
        const TryEnd last = slot.row.EndTry(end, stopping);
        slot.child.reset();
        dirty_ = true;
        if (!stopping && slot.row.RetryDue(last, plan_.retries)) {
            Say(ComName(slot.row.port) + " failed after the erase: " + last.result);
            StartTry(slot);
            return;
        }
        EndRow(slot, last);
    }

    void EndRow(Slot& slot, const TryEnd& last) {
        slot.row.Finish(last, SystemClock::now());
        dirty_ = true;
        Say(ResultLine(slot.row));
        if (plan_.reportPath) WriteReport();
    }

    void OnStops(const std::vector<StopKind>& kinds) {
        for (const StopKind kind : kinds) {
            if (stop_ == StationStop::None) {
                stop_ = StationStop::NoNewTry;
                dirty_ = true;
                Say(kind == StopKind::HangUp
                        ? "station: hang-up: stopping: no new try; the writes under way finish."
                        : "station: stopping: no new try; the writes under way finish. Ctrl-C "
                          "again ends every update now.");
                for (Slot& slot : slots_)
                    if (slot.child) slot.child->Interrupt();
            } else if (stop_ == StationStop::NoNewTry && kind == StopKind::Interrupt) {
                // A terminal that closes may hang up more than once (the shell
                // passes it on, the kernel sends it as the shell ends): only
                // a second Ctrl-C or SIGTERM ends the writes.
                stop_ = StationStop::EndEvery;
                dirty_ = true;
                Say("station: ending every update now.");
                for (Slot& slot : slots_)
                    if (slot.child) slot.child->Kill();
            }
        }
    }

    // An event line, where no live table is drawn.
    void Say(const std::string& line) {
        if (plan_.terminal) return;
        std::fputs((line + "\n").c_str(), plan_.out);
        std::fflush(plan_.out);
    }

    void Draw(bool force) {
        if (!plan_.terminal || (!dirty_ && !force)) return;
        const auto now = SteadyClock::now();
        if (!force && now - drawnAt_ < kRedrawInterval) return;
        drawnAt_ = now;
        dirty_ = false;
        const std::vector<RadioRow> rows = Rows();
        // One column short of the width: a full line would wrap on some terminals.
        const std::size_t width = TerminalWidth(plan_.out) - 1;
        const std::vector<std::string> lines = LiveTable(rows, stop_, width);
        // Back to the table's first line, each line over the old one, and
        // whatever a longer table left below cleared.
        std::string text;
        if (drawnLines_ > 0) text += "\r\x1b[" + std::to_string(drawnLines_) + "A";
        for (const std::string& line : lines) text += Fit(line, width) + "\x1b[K\n";
        text += "\x1b[J";
        drawnLines_ = lines.size();
        std::fputs(text.c_str(), plan_.out);
        std::fflush(plan_.out);
    }

    std::vector<RadioRow> Rows() const {
        std::vector<RadioRow> rows;
        for (const Slot& slot : slots_) rows.push_back(slot.row);
        return rows;
    }

    bool WriteReport() {
        std::string error;
        if (WriteWholeFile(*plan_.reportPath, StationReportJson(run_, Rows()), error)) return true;
        reportError_ = error;
        return false;
    }

    int Finish() {
        Draw(true);
        const std::vector<RadioRow> rows = Rows();
        const bool allCompleted = std::all_of(rows.begin(), rows.end(),
                                              [](const RadioRow& row) { return row.completed(); });
        int exitCode = allCompleted ? kStationCompleted : kStationFailed;
        // Off a terminal the table keeps the width of the usual one.
        const std::size_t width = (plan_.terminal ? TerminalWidth(plan_.out) : kDefaultWidth) - 1;
        std::fputs(("\n" + SummaryText(rows, width)).c_str(), plan_.out);
        std::fflush(plan_.out);
        if (plan_.reportPath) {
            run_.ended = SystemClock::now();
            run_.exitCode = exitCode;
            if (!WriteReport()) {
                std::fprintf(plan_.err, "pellion: --report: cannot write %s\n",
                             reportError_.c_str());
                exitCode = kStationFailed;
            }
        }
        return exitCode;
    }

    const StationPlan& plan_;
    StationRun run_;
    std::vector<Slot> slots_;
    StationStop stop_ = StationStop::None;
    bool dirty_ = true;
    SteadyClock::time_point drawnAt_{};
    std::size_t drawnLines_ = 0;
    std::string reportError_;
};

}  // namespace

std::string StationLogName(int port, const std::string& logTime) {
    return "Pellion-" + ComName(port) + "-" + logTime + ".txt";
}

int RunStation(const StationPlan& plan) {
    return Runner(plan).Run();
}

}  // namespace pellion

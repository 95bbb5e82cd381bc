// pellion-radio-sim: the transport loop around the pure radio logic. One
// thread: poll the line and the signal pipe, cut frames, answer them, pace
// and delay as asked. See --help for the options.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flash_model.h"
#include "frame_reader.h"
#include "radio_frames.h"
#include "radio_simulator.h"
#include "serial/port_directory.h"
#include "sim_line.h"
#include "sim_options.h"
#include "sim_report.h"
#include "sim_state.h"

namespace pellion::sim {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kHangupPollInterval = 10ms;  // while no one holds the other end
// The last stretch of a wait is spun: a sleeping wait wakes up to about
// 100 us late here, and every paced answer would reach the host that much late.
constexpr auto kSpunStretch = 100us;
constexpr auto kWriteStallLimit = 2000ms;  // per write: a host that stopped reading
constexpr std::size_t kReadBuffer = 4096;  // bytes per read

int gSignalPipe[2] = {-1, -1};

extern "C" void OnSignal(int number) {
    const int saved = errno;
    const char code = number == SIGUSR1 ? 'U' : 'T';
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &code, 1);
    errno = saved;
}

bool InstallSignals(std::string& error) {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create the signal pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaction(number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

void PrintLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

class SimRunner {
  public:
    explicit SimRunner(const SimOptions& options)
        : options_(options), simulator_(options, flash_) {}

    int Run() {
#if defined(__linux__)
        // Paced waits are a millisecond or shorter: the default timer slack
        // of 50 us on each would add up to a drift behind the wire.
        prctl(PR_SET_TIMERSLACK, 1UL);
#endif
        std::string error;
        if (!InstallSignals(error)) return Fail(error);
        if (!options_.logPath.empty()) {
            log_.reset(std::fopen(options_.logPath.c_str(), "w"));
            if (!log_)
                return Fail("cannot write " + options_.logPath + ": " + std::strerror(errno));
        }
        if (!options_.statePath.empty()) {
            RadioState state;
            if (!LoadState(options_.statePath, flash_, state, error)) return Fail(error);
            simulator_.SetHalfWritten(state.halfWritten);
        }
        if (!OpenLine(error)) return Fail(error);
        Serve();
        line_.fd.reset();
        link_.reset();
        int result = 0;
        if (!options_.flashOutPath.empty() &&
            !flash_.WriteTo(options_.flashOutPath, options_.flashRangeOnly, error)) {
            std::fprintf(stderr, "pellion-radio-sim: %s\n", error.c_str());
            result = 1;
        }
        if (!SaveRadioState()) result = 1;
        PrintLine(FormatSummary(simulator_.Stats(), flash_));
        return result;
    }

  private:
    int Fail(const std::string& error) {
        std::fprintf(stderr, "pellion-radio-sim: %s\n", error.c_str());
        return 1;
    }

    bool OpenLine(std::string& error) {
        std::optional<SerialLine> line =
            options_.devicePath.empty() ? OpenPseudoTerminal(error)
                                        : OpenDevice(options_.devicePath, options_.baudRate, error);
        if (!line) return false;
        line_ = std::move(*line);
        ++lineGeneration_;
        reader_ = FrameReader();
        if (options_.devicePath.empty()) {
            if (link_) {
                if (!link_->Retarget(line_.devicePath, error)) return false;
            } else {
                const PortDirectoryChoice directory =
                    options_.portDirectory.empty() ? ChoosePortDirectory()
                                                   : PortDirectoryChoice{options_.portDirectory};
                // The folder under /tmp is made for this user alone; one that
                // someone else made is not linked into, as the updater would
                // ignore it.
                if (directory.fallback &&
                    !MakeFallbackPortDirectory(directory.path, ::getuid(), error)) {
                    error = "the port folder " + directory.path + " cannot be used: " + error +
                            " (set PELLION_PORT_DIR or XDG_RUNTIME_DIR, or use --port-dir)";
                    return false;
                }
                link_ =
                    PortLink::Create(directory.path, options_.linkName, line_.devicePath, error);
                if (!link_) return false;
            }
        }
        PrintLine("ready " + line_.devicePath);
        return true;
    }

    void Log(const char* kind, std::string_view text) {
        if (!log_) return;
        std::fprintf(log_.get(), "%s %s\n", kind, std::string(text).c_str());
        std::fflush(log_.get());
    }

    // Drains the signal pipe; false once termination was asked for.
    bool HandleSignals() {
        char codes[16];
        ssize_t count;
        while ((count = ::read(gSignalPipe[0], codes, sizeof codes)) > 0) {
            for (ssize_t i = 0; i < count; ++i) {
                if (codes[i] == 'T') stopping_ = true;
                if (codes[i] == 'U') DumpOnRequest();
            }
        }
        return !stopping_;
    }

    // The state file, when asked for; false when it cannot be written (said).
    bool SaveRadioState() {
        if (options_.statePath.empty()) return true;
        std::string error;
        if (SaveState(options_.statePath, flash_, {simulator_.HalfWritten()}, error)) return true;
        std::fprintf(stderr, "pellion-radio-sim: %s\n", error.c_str());
        return false;
    }

    void DumpOnRequest() {
        SaveRadioState();
        if (options_.flashOutPath.empty()) return;
        std::string error;
        if (flash_.WriteTo(options_.flashOutPath, options_.flashRangeOnly, error)) {
            PrintLine("flash-out " + options_.flashOutPath);
        } else {
            std::fprintf(stderr, "pellion-radio-sim: %s\n", error.c_str());
        }
    }

    // Sleeps until the deadline while still obeying signals; false when
    // termination was asked for. The wait is as fine as the clock: it sleeps
    // until shortly before the deadline and spins the rest, so that a paced
    // frame goes out on time and a paced update keeps up with the wire.
    bool WaitUntil(Clock::time_point deadline) {
        while (!stopping_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
            if (left <= kSpunStretch) {
                while (Clock::now() < deadline) {
                }
                return true;
            }
            const auto sleep = left - kSpunStretch;
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sleep);
            const timespec timeout{static_cast<time_t>(seconds.count()),
                                   static_cast<long>((sleep - seconds).count())};
            pollfd signal{gSignalPipe[0], POLLIN, 0};
            if (::ppoll(&signal, 1, &timeout, nullptr) > 0) HandleSignals();
        }
        return false;
    }

    // Writes everything or gives up after a stall (no reader on the far end).
    void WriteAll(std::string_view bytes) {
        while (!bytes.empty() && line_.fd) {
            const ssize_t written = ::write(line_.fd.get(), bytes.data(), bytes.size());
            if (written > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(written));
                continue;
            }
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && errno != EAGAIN) return;
            pollfd out{line_.fd.get(), POLLOUT, 0};
            if (::poll(&out, 1, static_cast<int>(kWriteStallLimit.count())) <= 0) return;
        }
    }

    // Paced, the frame reaches the host in slices of about a millisecond of
    // line time, each once its last byte has crossed the line, and it starts
    // when the line is free, not before `notBefore`. Both times are the
    // line's own, not when this process got round to it: a late wake-up here
    // delays a slice but does not stretch the line. Returning right after the
    // last slice, the loop sees the host's next command as soon as it comes.
    //
    // With a USB latency timer, bytes that have crossed wait in the adapter
    // for the timer's next tick, as an adapter holds them before it passes
    // them to the host.
    bool Send(std::string_view frame, Clock::time_point notBefore) {
        if (options_.baudRate == 0) {
            if (!WaitUntil(HandedOverAt(notBefore))) return false;
            WriteAll(frame);
            return true;
        }
        const std::size_t slice = SliceBytes();
        const Clock::time_point start = std::max(notBefore, outputFreeAt_);
        for (std::size_t sent = 0; sent < frame.size();) {
            const std::size_t size = std::min(slice, frame.size() - sent);
            if (!WaitUntil(HandedOverAt(start + WireTime(sent + size, options_.baudRate))))
                return false;
            WriteAll(frame.substr(sent, size));
            sent += size;
        }
        outputFreeAt_ = start + WireTime(frame.size(), options_.baudRate);
        return true;
    }

    // About a millisecond of line time, at least one byte.
    std::size_t SliceBytes() const {
        return std::max<std::size_t>(1, options_.baudRate / 10 / 1000);
    }

    // About five milliseconds of line time, at least one byte. The clock is
    // exact whatever the slice (a command still counts as received only once
    // its last byte has crossed); coarser slices only mean fewer wake-ups,
    // which leaves the processor to the host.
    std::size_t InputSliceBytes() const {
        return std::max<std::size_t>(1, options_.baudRate / 10 / 200);
    }

    // When bytes that have reached the adapter at `crossed` reach the host:
    // at once, or at the next tick of the latency timer.
    Clock::time_point HandedOverAt(Clock::time_point crossed) const {
        if (options_.usbLatency <= 0ms || crossed <= started_) return crossed;
        const auto tick = std::chrono::duration_cast<Clock::duration>(options_.usbLatency);
        const auto ticks = (crossed - started_ + tick - Clock::duration(1)) / tick;
        return started_ + ticks * tick;
    }

    // False when the loop must end (termination, or a hang-up with exit).
    bool Handle(const ReceivedFrame& frame) {
        const Reaction reaction = frame.overlong ? simulator_.OnOverlongFrame(frame.text)
                                                 : simulator_.OnFrame(frame.text);
        Log("RX", EscapeFrame(frame.text));
        for (const std::string& note : reaction.notes) Log("NOTE", note);
        if (reaction.hangUp) return HangUp();
        // The answer is due once the command has crossed the line, or after
        // the delay asked for.
        Clock::time_point answerFrom = inputFreeAt_;
        if (reaction.delay > 0ms) {
            answerFrom = Clock::now() + reaction.delay;
            if (!WaitUntil(answerFrom)) return false;
        }
        for (const OutgoingFrame& reply : reaction.replies) {
            if (reply.dropped) {
                Log("DROP", EscapeFrame(reply.text));
                continue;
            }
            Log("TX", EscapeFrame(reply.text));
            if (!Send(reply.text, answerFrom)) return false;
        }
        return true;
    }

    bool HangUp() {
        line_.fd.reset();
        if (options_.onHangup == HangupAction::Exit) return false;
        std::string error;
        if (!OpenLine(error)) {
            std::fprintf(stderr, "pellion-radio-sim: %s\n", error.c_str());
            return false;
        }
        return true;
    }

    void Serve() {
        std::vector<char> buffer(kReadBuffer);
        std::vector<ReceivedFrame> frames;
        while (!stopping_ && line_.fd) {
            pollfd fds[2] = {{line_.fd.get(), POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0 && !HandleSignals()) return;
            if (fds[0].revents == 0) continue;
            // Paced, the host's bytes are taken off the line no faster than
            // the rate: a slice at a time, each once its last byte has
            // crossed; the rest wait in the line.
            const std::size_t want = options_.baudRate == 0 ? buffer.size() : InputSliceBytes();
            const ssize_t count =
                (fds[0].revents & POLLIN) != 0 ? ::read(line_.fd.get(), buffer.data(), want) : -1;
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (count <= 0) {
                backlog_ = false;
                // No one holds the other end (EIO, POLLHUP) or the device
                // ended: wait for the host to open it (again).
                if (!WaitUntil(Clock::now() + kHangupPollInterval)) return;
                continue;
            }
            // Bytes that were already waiting behind the last slice follow
            // it on the line without a gap.
            const Clock::time_point from =
                backlog_ ? inputFreeAt_ : std::max(inputFreeAt_, Clock::now());
            inputFreeAt_ = from + WireTime(static_cast<std::size_t>(count), options_.baudRate);
            int waiting = 0;
            backlog_ = options_.baudRate != 0 && ::ioctl(line_.fd.get(), FIONREAD, &waiting) == 0 &&
                       waiting > 0;
            if (options_.baudRate != 0 && !WaitUntil(inputFreeAt_)) return;
            frames.clear();
            reader_.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)), frames);
            const unsigned generation = lineGeneration_;
            for (const ReceivedFrame& frame : frames) {
                if (!Handle(frame)) return;
                // Frames behind a hang-up were on the old line; they are gone with it.
                if (lineGeneration_ != generation) break;
            }
        }
    }

    const SimOptions& options_;
    FlashModel flash_;
    RadioSimulator simulator_;
    FrameReader reader_;
    SerialLine line_;
    std::optional<PortLink> link_;
    std::unique_ptr<std::FILE, FileCloser> log_;
    Clock::time_point inputFreeAt_{};
    Clock::time_point outputFreeAt_{};
    const Clock::time_point started_ = Clock::now();  // the latency timer's first tick
    bool backlog_{};  // more of the host's bytes were waiting after the last paced read
    unsigned lineGeneration_{};
    bool stopping_{};
};

}  // namespace
}  // namespace pellion::sim

int main(int argc, char** argv) {
    using namespace pellion::sim;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const OptionsResult parsed = ParseSimOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "pellion-radio-sim: %s\nTry 'pellion-radio-sim --help'.\n",
                     parsed.error.c_str());
        return 2;
    }
    if (parsed.options->help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    return SimRunner(*parsed.options).Run();
}

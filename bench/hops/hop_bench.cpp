// How often each thread of a `pellion --console` update sleeps and wakes, and
// what the update costs in CPU time, read from the kernel's own counters
// while it runs: any build of the program can be measured, old or new,
// without changing it.
//
// It starts the simulated radio and `pellion --console /s0 --port=200` with
// an image of --size bytes, samples /proc/<pid>/task/*/status
// (voluntary_ctxt_switches) and /proc/<pid>/task/*/schedstat (nanoseconds on
// a processor) every --interval milliseconds until the update exits, and
// times the write from the console's "[action] Start" line to its
// "Complete!!" line; the write's CPU is the schedstat time between the
// samples taken at those two lines. The whole
// run's totals come from the update's rusage (wait4), which also holds the
// threads that ended before the last sample; the part before Start (start-up,
// version request, the ready delay) is taken off with the sample taken when
// Start was printed. The user-interface thread is the one whose id is the
// process id; the others are told apart by their names (comm).
//
//   pellion-hop-bench --app PATH --sim PATH [--size BYTES] [--baud RATE] [--interval MS]
//
// The last line is one "result" line of key=value pairs for scripts.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_image.h"
#include "wire_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPort = 200;  // the radio's link: COM200

struct ThreadCounters {
    std::string name;
    long voluntary = 0;
    long involuntary = 0;
    long long runNanoseconds = 0;  // time on a processor, from schedstat
};

using Sample = std::map<int, ThreadCounters>;  // by thread id

// What a /proc file holds, or as much of it as could be read: a thread may
// end while its files are read (a stream would throw on that error).
std::string ReadFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

long StatusField(const std::string& status, const char* key) {
    const std::size_t at = status.find(key);
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + std::strlen(key));
}

// The first field of a /proc schedstat text: nanoseconds spent on a
// processor. Unlike the clock ticks of stat, exact enough for a few tenths
// of a second of CPU.
long long SchedNanoseconds(const std::string& schedstat) {
    return std::atoll(schedstat.c_str());
}

// utime + stime (fields 14 and 15) of a /proc stat text, in clock ticks.
long StatTicks(const std::string& stat) {
    const std::size_t nameEnd = stat.rfind(')');  // the name may hold blanks
    if (nameEnd == std::string::npos) return 0;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    for (int i = 3; i <= 13; ++i) fields >> field;  // state .. cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

Sample TakeSample(pid_t pid) {
    Sample sample;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return sample;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + entry->d_name;
        const std::string status = ReadFile(task + "/status");
        if (status.empty()) continue;  // it ended just now
        ThreadCounters counters;
        counters.name = ReadFile(task + "/comm");
        if (!counters.name.empty() && counters.name.back() == '\n') counters.name.pop_back();
        counters.voluntary = StatusField(status, "voluntary_ctxt_switches:");
        counters.involuntary = StatusField(status, "nonvoluntary_ctxt_switches:");
        counters.runNanoseconds = SchedNanoseconds(ReadFile(task + "/schedstat"));
        sample[std::atoi(entry->d_name)] = counters;
    }
    closedir(dir);
    return sample;
}

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The simulated radio, ended on every path out of the benchmark.
class Radio {
  public:
    Radio(const std::string& sim, const std::string& ports, unsigned baud, const std::string& log) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            const std::string com = std::to_string(kPort);
            const std::string rate = std::to_string(baud);
            execl(sim.c_str(), sim.c_str(), "--port-dir", ports.c_str(), "--com", com.c_str(),
                  "--baud", rate.c_str(), "--log", log.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char ready[256] = {};
        ready_ = read(out[0], ready, sizeof ready - 1) > 0 && std::strncmp(ready, "ready", 5) == 0;
        close(out[0]);
    }
    ~Radio() { Stop(); }
    Radio(const Radio&) = delete;
    Radio& operator=(const Radio&) = delete;
    bool ready() const { return ready_; }
    // Ends the radio, which writes out its log.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The thread's part in the update, by its id and name.
std::string Role(int tid, pid_t pid, const std::string& name) {
    if (tid == pid) return "user-interface (main)";
    if (name == "ThreadComRecv") return "receive (ThreadComRecv)";
    if (name.rfind("Thread", 0) == 0) return "worker (" + name + ")";
    return "other (" + name + ")";
}

}  // namespace

int main(int argc, char** argv) {
    std::string app;
    std::string sim;
    std::size_t size = 2 * 1024 * 1024 - 4096;  // what fits the store with its headers
    unsigned baud = 0;
    int intervalMs = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        // Absolute: the update runs in a directory of its own.
        if (name == "--app") app = std::filesystem::absolute(argv[i + 1]);
        if (name == "--sim") sim = std::filesystem::absolute(argv[i + 1]);
        if (name == "--size") size = std::strtoul(argv[i + 1], nullptr, 0);
        if (name == "--baud") baud = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
        if (name == "--interval") intervalMs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (app.empty() || sim.empty()) {
        std::fprintf(stderr,
                     "usage: %s --app PATH --sim PATH [--size BYTES] [--baud RATE] "
                     "[--interval MS]\n",
                     argv[0]);
        return 2;
    }
    char pattern[] = "/tmp/pellion-hop-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string ports = dir + "/ports";
    const std::string runtime = dir + "/run";
    std::filesystem::create_directory(ports);
    mkdir(runtime.c_str(), 0700);
    const std::string image = pellion::bench::WriteImage(dir + "/image.mot", size);
    const std::string simLog = dir + "/sim.log";
    const double chunks = static_cast<double>((size + 127) / 128);

    Radio radio(sim, ports, baud, simLog);
    if (!radio.ready()) {
        std::fprintf(stderr, "the simulated radio did not start\n");
        return 1;
    }
    int out[2];
    if (pipe(out) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("PELLION_PORT_DIR", ports.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        const std::string port = "--port=" + std::to_string(kPort);
        const std::string firmware = "--firmware=" + image;
        execl(app.c_str(), app.c_str(), "--console", "/s0", port.c_str(), firmware.c_str(),
              "--log=0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);

    const auto begun = Clock::now();
    Sample last;     // every thread's latest counters, ended threads included
    Sample atStart;  // when Start was printed
    Sample atEnd;    // when Complete!! was printed
    long processTicksAtStart = 0;
    std::optional<Clock::time_point> startTime, endTime;
    long uiAtStart = 0, uiAtEnd = 0;
    std::string pending;
    bool open = true;
    while (open) {
        pollfd fd{out[0], POLLIN, 0};
        poll(&fd, 1, intervalMs);
        bool started = false, ended = false;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n > 0) {
                pending.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) open = false;
            break;
        }
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.rfind("[action] Start", 0) == 0) started = true;
            if (line.find("Complete!!") != std::string::npos) ended = true;
        }
        const Sample sample = TakeSample(pid);
        for (const auto& [tid, counters] : sample) last[tid] = counters;
        if (started && !startTime) {
            startTime = Clock::now();
            atStart = last;
            processTicksAtStart = StatTicks(ReadFile("/proc/" + std::to_string(pid) + "/stat"));
            uiAtStart = last[pid].voluntary;
        }
        if (ended && !endTime) {
            endTime = Clock::now();
            atEnd = last;
            uiAtEnd = last[pid].voluntary;
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double runSeconds = std::chrono::duration<double>(Clock::now() - begun).count();
    radio.Stop();  // writes out its log
    const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && startTime && endTime;

    const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    const double writeSeconds =
        completed ? std::chrono::duration<double>(*endTime - *startTime).count() : 0;
    long voluntaryBefore = 0;
    for (const auto& [tid, counters] : atStart) voluntaryBefore += counters.voluntary;
    const double runCpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    const double writeCpu = runCpu - static_cast<double>(processTicksAtStart) * tick;
    const double writeVoluntary = static_cast<double>(usage.ru_nvcsw - voluntaryBefore);
    // The write alone, Start to Complete!!, in every thread seen (a thread
    // that ended keeps its last sample).
    long long writeNanoseconds = 0;
    for (const auto& [tid, counters] : atEnd) {
        const auto before = atStart.find(tid);
        writeNanoseconds +=
            counters.runNanoseconds - (before == atStart.end() ? 0 : before->second.runNanoseconds);
    }
    const double writeCpuExact = static_cast<double>(writeNanoseconds) / 1e9;

    std::printf("image %zu bytes, %.0f chunks, %s%s\n", size, chunks,
                baud ? ("paced at " + std::to_string(baud) + " baud").c_str() : "unpaced",
                completed ? "" : ", FAILED");
    std::printf("write %.3f s (Start to Complete!!), whole run %.3f s\n", writeSeconds, runSeconds);
    std::printf("whole run: %ld voluntary and %ld involuntary switches, %.3f s CPU\n",
                usage.ru_nvcsw, usage.ru_nivcsw, runCpu);
    std::printf("from Start on: %.0f voluntary switches, %.2f per chunk; CPU %.1f us per chunk\n",
                writeVoluntary, writeVoluntary / chunks, writeCpu / chunks * 1e6);
    std::printf("Start to Complete!! (schedstat): CPU %.1f us per chunk\n",
                writeCpuExact / chunks * 1e6);
    if (baud > 0 && completed) {
        const double bound = static_cast<double>(pellion::bench::WireBytes(simLog)) * 10.0 / baud;
        std::printf("wire-time bound of the whole run's frames %.3f s\n", bound);
    }
    // Per thread, from Start to the last sample (a thread's counts after
    // its last sample are not seen).
    std::map<std::string, ThreadCounters> roles;
    for (const auto& [tid, counters] : last) {
        ThreadCounters& role = roles[Role(tid, pid, counters.name)];
        const auto before = atStart.find(tid);
        role.voluntary +=
            counters.voluntary - (before == atStart.end() ? 0 : before->second.voluntary);
        role.runNanoseconds +=
            counters.runNanoseconds - (before == atStart.end() ? 0 : before->second.runNanoseconds);
    }
    std::printf("per thread from Start on (sampled every %d ms):\n", intervalMs);
    for (const auto& [role, counters] : roles) {
        std::printf("  %-28s %8ld voluntary, %5.2f per chunk, CPU %6.1f us per chunk\n",
                    role.c_str(), counters.voluntary,
                    static_cast<double>(counters.voluntary) / chunks,
                    static_cast<double>(counters.runNanoseconds) / 1e3 / chunks);
    }
    const double uiWakes =
        writeSeconds > 0 ? static_cast<double>(uiAtEnd - uiAtStart) / writeSeconds : 0;
    std::printf("user-interface thread during the write: %.1f wakes per second\n", uiWakes);
    std::printf(
        "result completed=%d chunks=%.0f baud=%u write_s=%.3f switches_per_chunk=%.3f "
        "cpu_us_per_chunk=%.1f write_cpu_us_per_chunk=%.1f ui_wakes_per_s=%.1f\n",
        completed ? 1 : 0, chunks, baud, writeSeconds, writeVoluntary / chunks,
        writeCpu / chunks * 1e6, writeCpuExact / chunks * 1e6, uiWakes);
    std::filesystem::remove_all(dir);
    return completed ? 0 : 1;
}
